#include "machine/posix/system/tone_clock_thread.h"

#include <chrono>
#include <system_error>

#include "machine/posix/os/real_time_thread.h"
#include "machine/posix/os/timer_slack.h"

namespace machine::posix {
namespace {

constexpr int kRealTimePriority = 10;

}  // namespace

ToneClockThread::ToneClockThread() {
  try {
    thread_ = std::thread([this] {
      os::UseSmallestTimerSlack();
      SetRealTime(os::MakeThisThreadRealTime(kRealTimePriority));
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
