// The tone clock: the fast periodic tick (2048 timer clocks, about 582.6 a
// second) that sounds queued tones, and the hold-off that makes a few steps
// of the caller atomic with respect to it.
//
// Time is counted in timer clocks, 1,193,180 a second, the input clock of
// the interval timer: every tick of the tone clock and every pitch is an
// exact number of them.
#pragma once
#include <cstdint>

namespace machine {

using TimerTime = std::int64_t;  // timer clocks
inline constexpr std::int64_t kTimerHz = 1193180;
inline constexpr std::int64_t kToneTickClocks = 2048;
// How far behind its due time a tick may run: a caller late for it still
// has its tone start on its own tick, and ticks nobody waits for may run
// together. A speaker renders at least this far, and its own buffer, behind
// the present.
inline constexpr TimerTime kCallerHeadroom = 3 * kToneTickClocks;  // 5.1 ms

class ToneClock {
 public:
  using TickRoutine = void (*)();
  virtual ~ToneClock() = default;

  // The routine run at every tick while the clock runs, with the tick held.
  virtual void SetTickRoutine(TickRoutine routine) = 0;

  // Start and Stop are called with the tick held, Stop also from inside the
  // tick routine. Start: the first tick comes at once (as soon as the tick
  // is released), then one every kToneTickClocks. Stop: no tick runs any
  // more; the clock is back at the system's rate. Stopping a stopped clock
  // changes nothing.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Running() = 0;

  // No tick runs between HoldTick and ReleaseTick; a tick that falls due
  // meanwhile runs after the release, stamped with its own time. Not nested.
  virtual void HoldTick() = 0;
  virtual void ReleaseTick() = 0;

  // Called without the tick held: sleeps until the next tick has run, or a
  // short while when none comes (the clock stopped).
  virtual void WaitForTick() = 0;

  // Inside the tick routine: the exact time of the tick being run. Called
  // with the tick held elsewhere: the present moment, or the time of a tick
  // that is due and has not run yet, if earlier. Never earlier than
  // any stamp given before, so the speaker hears its changes in order.
  virtual TimerTime Stamp() = 0;

  // The end of a tick: one in 32 is passed on to the system's own clock
  // handler, which acknowledges it itself; the others are acknowledged.
  virtual void CallSystemClockHandler() = 0;
  virtual void AcknowledgeTick() = 0;
};

}  // namespace machine
