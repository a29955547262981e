// The tone clock's schedule, shared by every machine that runs it on a
// thread: ticks every 2048 timer clocks on the machine's own timeline, each
// stamped with its due time, not the time it ran, so a late run moves no
// sound (the speaker renders behind the clock).
//
// Who runs a tick. A caller waiting for the tick sleeps until it is due and
// runs it itself, so a tone the caller queues after each tick costs one
// wake-up, not two. The clock's thread runs the ticks nobody waits for, and
// those of a caller that is late, each at most kCallerHeadroom after it fell
// due: it wakes once for the ticks due by then and runs them one after
// another, stamped with their own times. A caller that left with a tick
// gets at least kHandoffClocks to come back before the thread runs the next
// one without it, so after a stall each overdue tick still finds the tone
// queued for it. The first tick after a start runs at once. A hold taken
// while no caller is expected back runs the ticks already due first.
//
// A machine gives the time and the thread's sleep; it starts a thread that
// runs RunThread and, before the schedule is destroyed, calls Quit and joins
// it.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "machine/tone_clock.h"

namespace machine {

class ToneClockSchedule : public ToneClock {
 public:
  // A caller woken by a tick, or running it, has this long to come back with
  // its next tone before the thread runs the next tick without it.
  static constexpr TimerTime kHandoffClocks = kTimerHz / 2000;  // 0.5 ms
  // Stalled longer than this (the process stopped, the machine suspended),
  // the schedule moves on instead of running every tick missed.
  static constexpr TimerTime kMaxCatchUp = 64 * kToneTickClocks;
  static constexpr TimerTime kNoDeadline = -1;

  ToneClockSchedule(const ToneClockSchedule&) = delete;
  ToneClockSchedule& operator=(const ToneClockSchedule&) = delete;

  void SetTickRoutine(TickRoutine routine) override;
  void Start() override;
  void Stop() override;
  bool Running() override;
  void HoldTick() override;
  void ReleaseTick() override;
  void WaitForTick() override;
  TimerTime Stamp() override;
  void CallSystemClockHandler() override {}
  void AcknowledgeTick() override {}

  // How the clock kept time, for figures and tests.
  struct Stats {
    bool real_time = false;            // the thread runs at real-time priority
    std::int64_t ticks = 0;            // every tick run
    std::int64_t caller_ticks = 0;     // run by a waiting caller
    std::int64_t caught_up = 0;        // already due when a caller came back, run at once
    std::int64_t thread_wakes = 0;     // the thread woke and looked
    std::int64_t late_ticks = 0;       // run a whole tick or more past the headroom
    std::int64_t max_lateness_ns = 0;  // a tick's run past its due time, worst
    std::int64_t skips = 0;            // the schedule moved on after a long stall
  };
  Stats stats();

 protected:
  ToneClockSchedule() = default;
  ~ToneClockSchedule() override = default;

  // Now on the machine's timer-clock timeline.
  virtual TimerTime Now() = 0;
  // The thread's sleep, `lock` held and given up meanwhile: until
  // `deadline` (kNoDeadline: until woken) or WakeThread; it may end early.
  virtual void SleepThread(std::unique_lock<std::mutex>& lock, TimerTime deadline) = 0;
  virtual void WakeThread() = 0;

  // The thread's body: returns once Quit has been called.
  void RunThread();
  void Quit();
  void SetRealTime(bool granted);

 private:
  void RunTick(TimerTime due, bool by_caller);
  // A caller's sleep until `deadline` or a tick run by someone else.
  void SleepCaller(std::unique_lock<std::mutex>& lock, TimerTime deadline);

  std::mutex mutex_;                // held: the tick is held off, or a tick runs
  std::condition_variable ticked_;  // the callers: a tick ran, the clock stopped
  TickRoutine routine_ = nullptr;
  std::atomic<bool> running_{false};  // changed with mutex_ held
  bool quit_ = false;
  bool in_tick_ = false;
  bool starting_ = false;     // Start ran in the hold now in force
  bool prompt_tick_ = false;  // the next tick is the first after a start
  bool caller_out_ = false;   // a caller left with a tick and may come back for the next
  TimerTime next_tick_ = 0;
  TimerTime tick_time_ = 0;
  TimerTime last_stamp_ = 0;
  TimerTime handoff_until_ = 0;  // the thread leaves the next tick to a caller until then
  std::uint64_t tick_count_ = 0;
  int waiters_ = 0;
  Stats stats_;
};

}  // namespace machine
