// A tone clock that ticks only when told: a test steps it by hand with Tick,
// and a caller's WaitForTick runs the next tick itself, so a whole run plays
// out deterministically in one thread. Time advances 2048 timer clocks a
// tick from the moment the clock was started.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/tone_clock.h"

namespace machine::sim {

class SimToneClock final : public ToneClock {
 public:
  void SetTickRoutine(TickRoutine routine) override { routine_ = routine; }
  void Start() override;
  void Stop() override;
  bool Running() override { return running_; }
  void HoldTick() override;
  void ReleaseTick() override;
  void WaitForTick() override;
  TimerTime Stamp() override { return now_; }
  void CallSystemClockHandler() override { system_ticks.push_back(ticks_run); }
  void AcknowledgeTick() override { ++acknowledged; }

  // Runs the next tick now (time moves to it) if the clock runs; returns
  // whether one ran. Throws std::logic_error if the tick is held.
  bool Tick();
  // Moves time on without a tick, for a caller that takes a while.
  void Advance(TimerTime clocks) { now_ += clocks; }

  bool held() const { return held_; }
  bool in_tick() const { return in_tick_; }
  TimerTime now() const { return now_; }

  // Called at the start of every WaitForTick, before its tick.
  std::function<void()> on_wait;

  // What happened.
  std::int64_t ticks_run = 0;              // ticks since construction
  std::vector<std::int64_t> system_ticks;  // ticks_run before each pass-on
  std::int64_t acknowledged = 0;
  int starts = 0;
  int stops = 0;
  std::int64_t waits = 0;
  std::vector<TimerTime> start_times;

 private:
  TickRoutine routine_ = nullptr;
  bool running_ = false;
  bool held_ = false;
  bool in_tick_ = false;
  TimerTime now_ = 0;
  TimerTime next_tick_ = 0;
  int idle_waits_ = 0;
};

}  // namespace machine::sim
