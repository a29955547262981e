// The speaker's sound as 48 kHz samples: stamped changes on the exact
// timer-clock timeline, mapped to sample positions, played by the timer
// channel (timer_channel.h) and drawn with band-limited steps
// (band_limited_steps.h), each placed with sub-sample precision.
#pragma once
#include <cstdint>

#include "machine/native/wave/band_limited_steps.h"
#include "machine/native/wave/timer_channel.h"
#include "machine/tone_clock.h"

namespace machine::wave {

class SquareWave {
 public:
  static constexpr int kRate = BandLimitedSteps::kRate;
  static constexpr double kSamplesPerClock = wave::kSamplesPerClock;
  static constexpr int kTaps = BandLimitedSteps::kTaps;
  static constexpr int kDelay = BandLimitedSteps::kDelay;

  static void BuildTables() { BandLimitedSteps::BuildTables(); }

  // The next output sample shows timeline time `at` (a silent speaker moves
  // freely; a sounding wave keeps its phase).
  void Anchor(TimerTime at);
  // Output position of timeline time t (the step's centre is kDelay later).
  double PositionOf(TimerTime t) const;
  // Timeline time shown by the next output sample.
  TimerTime TimeOfNext() const;
  std::int64_t next() const { return steps_.next(); }
  bool gate() const { return channel_.gate(); }
  TimerTime last_change_at() const { return last_change_at_; }

  // A source gives changes in time order: const SpeakerChange* Peek() and
  // void Pop(). Render takes every change that falls before the end of the
  // block and renders n samples. A change that falls before what is already
  // rendered is applied at once (late).
  template <class Source>
  void Render(float* out, int n, Source& source);

  // Changes that came late, and by how much at worst (samples).
  std::int64_t late_changes() const { return late_changes_; }
  double worst_lateness() const { return worst_lateness_; }
  // When the latest audible wave started (timeline), -1 before any.
  TimerTime latest_start_at() const { return channel_.latest_start_at(); }

 private:
  void Apply(const SpeakerChange& c);
  void PlaceEdgesUntil(double x);

  BandLimitedSteps steps_;
  TimerChannel channel_{steps_};

  // Timeline mapping: output position anchor_position_ shows anchor_time_.
  TimerTime anchor_time_ = 0;
  double anchor_position_ = 0;
  double placed_until_ = 0;  // edges and changes are placed up to here
  TimerTime last_change_at_ = 0;

  std::int64_t late_changes_ = 0;
  double worst_lateness_ = 0;
};

template <class Source>
void SquareWave::Render(float* out, int n, Source& source) {
  while (n > 0) {
    const int m = n < BandLimitedSteps::kMaxBlock ? n : BandLimitedSteps::kMaxBlock;
    const double end = static_cast<double>(next() + m);
    while (const SpeakerChange* c = source.Peek()) {
      if (PositionOf(c->at) >= end) break;
      Apply(*c);
      source.Pop();
    }
    PlaceEdgesUntil(end);
    steps_.Emit(out, m);
    out += m;
    n -= m;
  }
}

}  // namespace machine::wave
