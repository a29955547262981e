#include "machine/native/tone_clock_schedule.h"

#include <algorithm>
#include <chrono>

#include "machine/native/timeline_clock.h"

namespace machine {

void ToneClockSchedule::SetTickRoutine(TickRoutine routine) {
  std::lock_guard<std::mutex> lock(mutex_);
  routine_ = routine;
}

void ToneClockSchedule::Start() {
  // Everything done in this hold happens at the start: the first tick and
  // the changes stamped until the release share one time.
  running_ = true;
  next_tick_ = std::max(Now(), last_stamp_);
  last_stamp_ = next_tick_;
  starting_ = true;
  prompt_tick_ = true;
  caller_out_ = false;
  handoff_until_ = 0;
}

void ToneClockSchedule::Stop() {
  // The thread finds the clock stopped when it next looks.
  running_ = false;
  caller_out_ = false;
  ticked_.notify_all();
}

bool ToneClockSchedule::Running() { return running_; }

void ToneClockSchedule::HoldTick() {
  mutex_.lock();
  // Ticks that fell due while nobody waited for them run first, so that what
  // the holder does comes after them, as it would on time; not while a caller
  // that left with a tick may still come back for the next.
  if (caller_out_) return;
  while (running_ && next_tick_ <= Now()) RunTick(next_tick_, false);
}

void ToneClockSchedule::ReleaseTick() {
  const bool started = starting_;
  starting_ = false;
  mutex_.unlock();
  if (started) WakeThread();  // the first tick runs at once, waited for or not
}

TimerTime ToneClockSchedule::Stamp() {
  // Called with mutex_ held, by the tick itself or by a holder.
  if (in_tick_) return tick_time_;
  if (starting_) return next_tick_;
  // A tick that is due and has not run yet is where the clock's time stands.
  TimerTime now = Now();
  if (running_ && next_tick_ < now) now = next_tick_;
  last_stamp_ = std::max(now, last_stamp_);
  return last_stamp_;
}

void ToneClockSchedule::SleepCaller(std::unique_lock<std::mutex>& lock, TimerTime deadline) {
  const TimerTime left = deadline - Now();
  if (left <= 0) return;
  ticked_.wait_for(lock, std::chrono::nanoseconds(TimerClocksToNanoseconds(left)));
}

void ToneClockSchedule::WaitForTick() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return;
  ++waiters_;
  caller_out_ = false;
  const std::uint64_t seen = tick_count_;
  bool slept = false;
  while (running_ && !quit_ && tick_count_ == seen) {
    const TimerTime due = next_tick_;
    if (Now() >= due) {
      if (!slept) ++stats_.caught_up;
      RunTick(due, true);
      break;
    }
    SleepCaller(lock, due);
    slept = true;
  }
  --waiters_;
  // On its way to queue its next tone: the next tick is left to it a while.
  caller_out_ = running_;
  handoff_until_ = Now() + kHandoffClocks;
}

ToneClockSchedule::Stats ToneClockSchedule::stats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

void ToneClockSchedule::SetRealTime(bool granted) {
  std::lock_guard<std::mutex> lock(mutex_);
  stats_.real_time = granted;
}

void ToneClockSchedule::Quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    running_ = false;
  }
  WakeThread();
  ticked_.notify_all();
}

void ToneClockSchedule::RunThread() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!running_) {
      SleepThread(lock, kNoDeadline);
      ++stats_.thread_wakes;
      continue;
    }
    const TimerTime due = next_tick_;
    // A waiting caller runs the tick on time itself; the thread runs it once
    // the headroom is used up, or at once after a start.
    const TimerTime deadline = std::max(prompt_tick_ ? due : due + kCallerHeadroom, handoff_until_);
    if (Now() < deadline) {
      SleepThread(lock, deadline);
      ++stats_.thread_wakes;
      continue;
    }
    RunTick(due, false);
    caller_out_ = false;  // late beyond its headroom: no longer waited for
    // A caller this tick woke gets its turn before the next, overdue or not.
    if (waiters_ > 0) handoff_until_ = Now() + kHandoffClocks;
  }
}

void ToneClockSchedule::RunTick(TimerTime due, bool by_caller) {
  const TimerTime now = Now();
  const std::int64_t lateness = TimerClocksToNanoseconds(now) - TimerClocksToNanoseconds(due);
  stats_.max_lateness_ns = std::max(stats_.max_lateness_ns, lateness);
  if (now - due >= kCallerHeadroom + kToneTickClocks) ++stats_.late_ticks;
  if (now - due > kMaxCatchUp) {
    due = now;
    ++stats_.skips;
  }
  tick_time_ = std::max(due, last_stamp_);
  last_stamp_ = tick_time_;
  prompt_tick_ = false;
  in_tick_ = true;
  if (routine_) routine_();
  in_tick_ = false;
  ++tick_count_;
  ++stats_.ticks;
  if (by_caller) ++stats_.caller_ticks;
  if (running_) next_tick_ = due + kToneTickClocks;
  if (waiters_ > (by_caller ? 1 : 0)) ticked_.notify_all();
}

}  // namespace machine
