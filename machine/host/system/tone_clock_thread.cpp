#include "machine/host/system/tone_clock_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace machine::host {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kTickNs = kToneTickClocks * kNsPerSecond / kTimerHz;  // 1,716,421 ns
// A caller that sleeps for a tick looks again after this at the latest.
constexpr auto kLongestWait = std::chrono::milliseconds(20);
// A caller woken by a tick gets at least this long to come back before the
// next tick runs without it, even when that tick is already past the headroom.
constexpr TimerTime kHandoffClocks = kTimerHz / 2000;  // 0.5 ms
// Stalled longer than this (the process stopped, the machine suspended), the
// clock moves its schedule on instead of running every tick missed.
constexpr TimerTime kMaxCatchUp = 64 * kToneTickClocks;
constexpr int kRealTimePriority = 10;

std::chrono::steady_clock::time_point Deadline(TimerTime t) {
  // steady_clock is CLOCK_MONOTONIC; its waits are absolute.
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(TimerToNanoseconds(t)));
}

}  // namespace

ToneClockThread::ToneClockThread() {
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (const std::system_error&) {
    // started() tells: the run ends at start-up with its report.
  }
}

ToneClockThread::~ToneClockThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    running_ = false;
  }
  wake_.notify_all();
  ticked_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ToneClockThread::SetTickRoutine(TickRoutine routine) {
  std::lock_guard<std::mutex> lock(mutex_);
  routine_ = routine;
}

void ToneClockThread::Start() {
  // Everything done in this hold happens at the start: the first tick and
  // the changes stamped until the release share one time.
  running_ = true;
  next_tick_ = std::max(TimerNow(), last_stamp_);
  last_stamp_ = next_tick_;
  starting_ = true;
  awaiting_ = false;
  caller_came_back_ = false;
}

void ToneClockThread::Stop() {
  running_ = false;
  wake_.notify_one();
  ticked_.notify_all();
}

bool ToneClockThread::Running() { return running_; }

void ToneClockThread::HoldTick() { mutex_.lock(); }

void ToneClockThread::ReleaseTick() {
  const bool started = starting_;
  starting_ = false;
  ++caller_returns_;  // a caller that held the tick has queued (or stopped) what it came for
  const bool held_for_caller = holding_for_caller_;
  mutex_.unlock();
  if (started || held_for_caller) wake_.notify_one();  // after the unlock: the thread runs at once
}

TimerTime ToneClockThread::Stamp() {
  // Called with mutex_ held, by the tick itself or by a holder.
  if (in_tick_) return tick_time_;
  if (starting_) return next_tick_;
  // A tick that is due but has not run yet (held for a caller, or the
  // thread woke late) is where the clock's own time stands.
  TimerTime now = TimerNow();
  if (running_ && next_tick_ < now) now = next_tick_;
  last_stamp_ = std::max(now, last_stamp_);
  return last_stamp_;
}

void ToneClockThread::WaitForTick() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return;
  ++waiters_;
  ++caller_returns_;
  if (holding_for_caller_) wake_.notify_one();
  const std::uint64_t seen = tick_count_;
  ticked_.wait_for(lock, kLongestWait, [&] { return tick_count_ != seen || !running_ || quit_; });
  --waiters_;
}

ToneClockThread::Stats ToneClockThread::stats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

void ToneClockThread::Loop() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sched_param param{};
  param.sched_priority = kRealTimePriority;
  const bool real_time = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;

  std::unique_lock<std::mutex> lock(mutex_);
  stats_.real_time = real_time;
  while (!quit_) {
    if (!running_) {
      wake_.wait(lock);
      continue;
    }
    const TimerTime due = next_tick_;
    const TimerTime now = TimerNow();
    if (now < due) {
      wake_.wait_until(lock, Deadline(due));
      continue;  // Start, Stop or the deadline: look again
    }
    if (awaiting_ && caller_returns_ == awaited_returns_ && now < hold_until_) {
      // The caller the last tick woke is still on its way with its next
      // tone: the tick waits for it, keeping its own stamp.
      holding_for_caller_ = true;
      wake_.wait_until(lock, Deadline(hold_until_));
      holding_for_caller_ = false;
      if (caller_returns_ != awaited_returns_) {
        ++stats_.handoffs;
        caller_came_back_ = true;
      }
      continue;
    }
    RunTick(due);
  }
}

void ToneClockThread::RunTick(TimerTime due) {
  const std::int64_t lateness = MonotonicNs() - TimerToNanoseconds(due);
  stats_.max_lateness_ns = std::max(stats_.max_lateness_ns, lateness);
  if (lateness >= kTickNs) ++stats_.late_wakes;
  const TimerTime now = TimerNow();
  if (now - due > kMaxCatchUp) {
    due = now;
    ++stats_.skips;
  }

  tick_time_ = std::max(due, last_stamp_);
  last_stamp_ = tick_time_;
  const bool had_waiters = waiters_ > 0;
  in_tick_ = true;
  if (routine_) routine_();
  in_tick_ = false;
  ++tick_count_;
  ++stats_.ticks;
  if (running_) next_tick_ = due + kToneTickClocks;
  ticked_.notify_all();
  // The next tick waits for the caller this one woke, or for the caller whose
  // return let this one run (it is catching up), within the headroom.
  awaiting_ = running_ && (had_waiters || caller_came_back_);
  caller_came_back_ = false;
  awaited_returns_ = caller_returns_;
  hold_until_ = std::max(next_tick_ + kCallerHeadroom, TimerNow() + kHandoffClocks);
}

}  // namespace machine::host
