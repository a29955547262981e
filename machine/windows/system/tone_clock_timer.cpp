#include "machine/windows/system/tone_clock_timer.h"

#include <timeapi.h>

#include <algorithm>
#include <chrono>

#include "machine/windows/system/windows_time.h"

namespace machine::windows {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kTickNs = kToneTickClocks * kNsPerSecond / kTimerHz;
constexpr auto kLongestWait = std::chrono::milliseconds(20);
constexpr auto kHandoffWait = std::chrono::microseconds(500);
constexpr TimerTime kMaxCatchUp = 64 * kToneTickClocks;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

}  // namespace

ToneClockTimer::ToneClockTimer() {
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                  TIMER_ALL_ACCESS);
  stats_.high_resolution = timer_ != nullptr;
  if (!timer_) {
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    coarse_period_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  wake_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  thread_ = std::thread([this] { Loop(); });
}

ToneClockTimer::~ToneClockTimer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    running_ = false;
  }
  SetEvent(wake_event_);
  wake_.notify_all();
  ticked_.notify_all();
  waiting_.notify_all();
  thread_.join();
  if (coarse_period_) timeEndPeriod(1);
  CloseHandle(wake_event_);
  if (timer_) CloseHandle(timer_);
}

void ToneClockTimer::SetTickRoutine(TickRoutine routine) {
  std::lock_guard<std::mutex> lock(mutex_);
  routine_ = routine;
}

void ToneClockTimer::Start() {
  running_ = true;
  next_tick_ = std::max(TimerNow(), last_stamp_);
  last_stamp_ = next_tick_;
  starting_ = true;
}

void ToneClockTimer::Stop() {
  running_ = false;
  SetEvent(wake_event_);
  ticked_.notify_all();
}

bool ToneClockTimer::Running() { return running_; }

void ToneClockTimer::HoldTick() { mutex_.lock(); }

void ToneClockTimer::ReleaseTick() {
  const bool started = starting_;
  starting_ = false;
  mutex_.unlock();
  if (started) {
    SetEvent(wake_event_);
    wake_.notify_one();
  }
}

TimerTime ToneClockTimer::Stamp() {
  if (in_tick_) return tick_time_;
  if (starting_) return next_tick_;
  last_stamp_ = std::max(TimerNow(), last_stamp_);
  return last_stamp_;
}

void ToneClockTimer::WaitForTick() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return;
  ++waiters_;
  ++wait_entries_;
  waiting_.notify_one();
  const std::uint64_t seen = tick_count_;
  ticked_.wait_for(lock, kLongestWait, [&] { return tick_count_ != seen || !running_ || quit_; });
  --waiters_;
}

ToneClockTimer::Stats ToneClockTimer::stats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

void ToneClockTimer::SleepUntil(TimerTime due, std::unique_lock<std::mutex>& lock) {
  const std::int64_t left_ns = TimerToNanoseconds(due) - MonotonicNs();
  if (left_ns <= 0) return;
  lock.unlock();
  LARGE_INTEGER relative;
  relative.QuadPart = -std::max<std::int64_t>(1, left_ns / 100);  // 100 ns units, relative
  const HANDLE waits[2] = {wake_event_, timer_};
  if (timer_ && SetWaitableTimer(timer_, &relative, 0, nullptr, nullptr, FALSE)) {
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  } else {
    WaitForSingleObject(wake_event_, static_cast<DWORD>(left_ns / 1'000'000 + 1));
  }
  lock.lock();
}

void ToneClockTimer::Loop() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!running_) {
      wake_.wait(lock, [&] { return quit_ || running_.load(); });
      continue;
    }
    const TimerTime due = next_tick_;
    if (TimerNow() < due) {
      SleepUntil(due, lock);
      continue;  // Start, Stop or the deadline: look again
    }
    RunTick(lock, due);
  }
}

void ToneClockTimer::RunTick(std::unique_lock<std::mutex>& lock, TimerTime due) {
  const std::int64_t lateness = MonotonicNs() - TimerToNanoseconds(due);
  stats_.max_lateness_ns = std::max(stats_.max_lateness_ns, lateness);
  if (lateness >= kTickNs) ++stats_.late_wakes;
  const TimerTime now = TimerNow();
  if (now - due > kMaxCatchUp) due = now;

  tick_time_ = std::max(due, last_stamp_);
  last_stamp_ = tick_time_;
  const bool had_waiters = waiters_ > 0;
  const std::uint64_t entries = wait_entries_;
  in_tick_ = true;
  if (routine_) routine_();
  in_tick_ = false;
  ++tick_count_;
  ++stats_.ticks;
  if (running_) next_tick_ = due + kToneTickClocks;
  ticked_.notify_all();

  if (running_ && had_waiters && TimerNow() >= next_tick_) {
    waiting_.wait_for(lock, kHandoffWait,
                      [&] { return wait_entries_ != entries || !running_ || quit_; });
  }
}

}  // namespace machine::windows
