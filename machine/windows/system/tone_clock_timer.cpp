/*
 * Gives ToneClockSchedule its present time, its sleep and its wake-up on Windows. The constructor
 * makes the timer and the event before the thread that sleeps on them, and the destructor joins
 * that thread before closing them.
 */
#include "machine/windows/system/tone_clock_timer.h"

#include <timeapi.h>

#include <algorithm>

#include "machine/windows/system/monotonic_clock.h"

namespace machine::windows {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

}  // namespace

ToneClockTimer::ToneClockTimer() {
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                  TIMER_ALL_ACCESS);
  if (!timer_) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  period_taken_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  wake_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  thread_ = std::thread([this] {
    SetRealTime(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0);
    RunThread();
  });
}

ToneClockTimer::~ToneClockTimer() {
  Quit();
  thread_.join();
  if (period_taken_) timeEndPeriod(1);
  CloseHandle(wake_event_);
  if (timer_) CloseHandle(timer_);
}

TimerTime ToneClockTimer::Now() { return TimerNow(); }

void ToneClockTimer::SleepThread(std::unique_lock<std::mutex>& lock, TimerTime deadline) {
  if (deadline == kNoDeadline) {
    // Let go for the sleep only. A wake set before the wait begins is kept by the auto-reset event
    // and ends the wait at once.
    lock.unlock();
    WaitForSingleObject(wake_event_, INFINITE);
    lock.lock();
    return;
  }
  const std::int64_t left_ns = TimerClocksToNanoseconds(deadline) - MonotonicNs();
  if (left_ns <= 0) return;
  lock.unlock();
  LARGE_INTEGER relative;
  // 2,500,000 ns gives -25,000. Less than 100 ns still gives -1, as 0 would be an absolute time.
  relative.QuadPart = -std::max<std::int64_t>(1, left_ns / 100);  // 100 ns units, relative
  const HANDLE waits[2] = {wake_event_, timer_};
  if (timer_ && SetWaitableTimer(timer_, &relative, 0, nullptr, nullptr, FALSE)) {
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  } else {
    // Without a timer the event's timeout serves, in whole milliseconds plus one: 2,500,000 ns
    // waits 3 ms.
    WaitForSingleObject(wake_event_, static_cast<DWORD>(left_ns / 1'000'000 + 1));
  }
  lock.lock();
}

}  // namespace machine::windows
