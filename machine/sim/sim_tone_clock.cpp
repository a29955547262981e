/*
 * Runs the tick routine on the calling thread and moves time to each tick's due moment. Holding is
 * a flag, not a lock, so a call that breaks the hold rules throws at once instead of blocking.
 */
#include "machine/sim/sim_tone_clock.h"

#include <stdexcept>

namespace machine::sim {

void SimToneClock::Start() {
  if (!held_) throw std::logic_error("tone clock started without the tick held");
  ++starts;
  start_times.push_back(now_);
  running_ = true;
  next_tick_ = now_;
}

void SimToneClock::Stop() {
  if (!held_ && !in_tick_) throw std::logic_error("tone clock stopped without the tick held");
  ++stops;
  running_ = false;
}

void SimToneClock::HoldTick() {
  if (held_) throw std::logic_error("tick held twice");
  if (in_tick_) throw std::logic_error("tick held from inside the tick");
  held_ = true;
}

void SimToneClock::ReleaseTick() {
  if (!held_) throw std::logic_error("tick released without a hold");
  held_ = false;
}

bool SimToneClock::Tick() {
  if (held_) throw std::logic_error("tick run while held");
  if (!running_) return false;
  // Time never goes back: with a tick due at 2048 and now_ advanced to 5000, that tick and the one
  // due at 4096 both run at 5000, and the next at 6144.
  now_ = next_tick_ > now_ ? next_tick_ : now_;
  next_tick_ += kToneTickClocks;
  ++ticks_run;
  in_tick_ = true;
  try {
    if (routine_) routine_();
  } catch (...) {
    in_tick_ = false;
    throw;
  }
  in_tick_ = false;
  return true;
}

void SimToneClock::WaitForTick() {
  ++waits;
  if (on_wait) on_wait();
  if (Tick()) {
    idle_waits_ = 0;
  } else if (++idle_waits_ > 1000) {
    throw std::logic_error("waiting for a tone clock that does not run");
  }
}

}  // namespace machine::sim
