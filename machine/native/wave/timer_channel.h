// The interval timer's square-wave channel with the speaker behind it, fed
// stamped changes and turning them into the speaker's levels at sample
// positions (output samples, fractional), which it hands to the synthesis.
//
//  - The first count after Prepare (with the gate on), or the gate going on
//    with a count loaded, starts the wave at that moment: high for the
//    first half-cycle. An odd count N is high for (N+1)/2 clocks and low for
//    (N-1)/2, as the timer's square-wave mode has it.
//  - A new count meets the wave in progress phase-continuously: from the
//    moment of the change the wave runs at the new pitch, carrying on the
//    fraction of the half-cycle already done. A change sounds exactly at its
//    tick, makes no click, and a count equal to the one in force changes
//    nothing, so equal pitches in a row join with no break.
//  - Counts below kSilentBelow (pitches above 19.9 kHz, a rest's 66 kHz
//    above all) are silent; the next audible count starts a fresh wave.
//  - Gate off, or Prepare, silences the speaker at once.
//  - Levels are +-kLevel around zero.
#pragma once
#include <cstdint>

#include "machine/native/wave/band_limited_steps.h"
#include "machine/speaker.h"
#include "machine/tone_clock.h"

namespace machine::wave {

// Samples per timer clock: 48000 / 1193180 = 2400 / 59659.
inline constexpr double kSamplesPerClock = 2400.0 / 59659.0;

class TimerChannel {
 public:
  static constexpr std::uint32_t kSilentBelow = 60;
  static constexpr double kLevel = 0.25;

  explicit TimerChannel(BandLimitedSteps& speaker) : speaker_(speaker) {}

  // Change c, which falls at position x.
  void Apply(const SpeakerChange& c, double x);
  // Places the wave's edges up to position x.
  void RunUntil(double x);
  // The timeline moved by `by` samples under the wave (a fresh anchor).
  void Shift(double by);
  // Moves a sounding wave on to position x without drawing the edges it
  // passes, taking the level they leave at once.
  void SkipTo(double x);

  bool gate() const { return gate_; }
  // When the latest audible wave started, -1 before any.
  TimerTime latest_start_at() const { return latest_start_at_; }

 private:
  bool Sounding() const { return gate_ && loaded_ && divisor_ >= kSilentBelow; }
  double HalfCycle(bool high) const;
  void NextHalfCycle(double at);
  void StartWave(double x, TimerTime at);
  void ChangeDivisor(double x, TimerTime at, std::uint32_t divisor);

  BandLimitedSteps& speaker_;
  bool gate_ = false;
  bool loaded_ = false;
  std::uint32_t divisor_ = 65536;

  // The wave in progress (positions in output samples).
  bool high_ = true;
  double half_start_ = 0;
  double half_len_ = 0;
  double next_edge_ = 0;

  TimerTime latest_start_at_ = -1;
};

}  // namespace machine::wave
