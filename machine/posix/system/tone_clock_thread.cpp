#include "machine/posix/system/tone_clock_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <chrono>
#include <system_error>

namespace machine::posix {
namespace {

constexpr int kRealTimePriority = 10;

}  // namespace

ToneClockThread::ToneClockThread() {
  try {
    thread_ = std::thread([this] {
      prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
      sched_param param{};
      param.sched_priority = kRealTimePriority;
      SetRealTime(pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0);
      RunThread();
    });
  } catch (const std::system_error&) {
    // started() tells: the run ends at start-up with its report.
  }
}

ToneClockThread::~ToneClockThread() {
  Quit();
  if (thread_.joinable()) thread_.join();
}

void ToneClockThread::SleepThread(std::unique_lock<std::mutex>& lock, TimerTime deadline) {
  if (deadline == kNoDeadline) {
    wake_.wait(lock);
    return;
  }
  // steady_clock is CLOCK_MONOTONIC; its waits are absolute.
  wake_.wait_until(lock, std::chrono::steady_clock::time_point(
                             std::chrono::nanoseconds(TimerClocksToNanoseconds(deadline))));
}

}  // namespace machine::posix
