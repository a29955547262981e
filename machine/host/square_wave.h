// The speaker's sound as 48 kHz samples: the interval timer's square wave of
// 1,193,180 / divisor Hz built from band-limited steps, each placed with
// sub-sample precision on the exact timer-clock timeline.
//
// How the wave behaves:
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
//  - Levels are +-kLevel around zero; a 5 Hz high-pass keeps the output
//    DC-free whatever the duty cycle and the on/off steps.
//
// Output sample m shows the timeline at position m - kDelay (the kernel's
// half-length): a step at position x is centred on sample x + kDelay.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/tone_clock.h"

namespace machine::host {

struct SpeakerChange {
  enum Kind : std::uint8_t { kPrepare, kDivisor, kGateOn, kGateOff };
  TimerTime at;
  Kind kind;
  std::uint16_t divisor;
};

class SquareWave {
 public:
  static constexpr int kRate = 48000;
  // Samples per timer clock: 48000 / 1193180 = 2400 / 59659.
  static constexpr double kSamplesPerClock = 2400.0 / 59659.0;
  static constexpr int kTaps = 64;
  static constexpr int kDelay = kTaps / 2;
  static constexpr std::uint32_t kSilentBelow = 60;
  static constexpr double kLevel = 0.25;
  static constexpr double kHighPassHz = 5.0;

  SquareWave();

  // The next output sample shows timeline time `at` (a silent speaker moves
  // freely; a sounding wave keeps its phase).
  void Anchor(TimerTime at);
  // Output position of timeline time t (the step's centre is kDelay later).
  double PositionOf(TimerTime t) const;
  // Timeline time shown by the next output sample.
  TimerTime TimeOfNext() const;
  std::int64_t next() const { return next_; }
  bool gate() const { return gate_; }
  TimerTime last_change_at() const { return last_change_at_; }

  // A source gives changes in time order: const SpeakerChange* Peek() and
  // void Pop(). Render takes every change that falls before the end of the
  // block and renders n samples. A change that falls before what is already
  // rendered is applied at once (late).
  template <class Source>
  void Render(float* out, int n, Source& source);

  // Changes that came late, and by how much at worst (samples).
  std::int64_t late_changes() const { return late_changes_; }
  // When the first audible wave started (timeline), -1 before.
  TimerTime first_start_at() const { return first_start_at_; }
  double worst_lateness() const { return worst_lateness_; }

 private:
  static constexpr int kRing = 8192;  // > kMaxBlock + kTaps
  static constexpr int kMaxBlock = 4096;

  void Apply(const SpeakerChange& c);
  void GenerateUntil(double x);
  void Emit(float* out, int n);
  void AddStep(double x, double delta);
  void SetLevel(double x, double level);
  void StartWave(double x, TimerTime at);
  void ChangeDivisor(double x, TimerTime at, std::uint32_t divisor);
  bool Sounding() const { return gate_ && loaded_ && divisor_ >= kSilentBelow; }
  double HalfCycle(bool high) const;

  // Timeline mapping.
  TimerTime anchor_t_ = 0;
  double anchor_x_ = 0;
  std::int64_t next_ = 0;  // next output sample
  double gen_ = 0;         // steps are placed up to here

  // The timer channel and speaker.
  bool gate_ = false;
  bool loaded_ = false;
  std::uint32_t divisor_ = 65536;
  TimerTime last_change_at_ = 0;

  // The wave in progress (positions in output samples).
  double level_ = 0;
  bool high_ = true;
  double half_start_ = 0;
  double half_len_ = 0;
  double next_edge_ = 0;

  std::vector<double> ring_;  // band-limited impulses, integrated on output
  double out_ = 0;            // the high-passed integral
  double leak_ = 0;

  TimerTime first_start_at_ = -1;
  std::int64_t late_changes_ = 0;
  double worst_lateness_ = 0;
};

template <class Source>
void SquareWave::Render(float* out, int n, Source& source) {
  while (n > 0) {
    const int m = n < kMaxBlock ? n : kMaxBlock;
    const double end = static_cast<double>(next_ + m);
    while (const SpeakerChange* c = source.Peek()) {
      if (PositionOf(c->at) >= end) break;
      Apply(*c);
      source.Pop();
    }
    GenerateUntil(end);
    Emit(out, m);
    out += m;
    n -= m;
  }
}

}  // namespace machine::host
