/*
 * Maps timeline times to output positions through one anchor pair. Edges and changes are placed in
 * rising order behind the mark placed_until_, and a change that falls before it is moved up to it.
 */
#include "machine/native/wave/square_wave.h"

#include <algorithm>
#include <cmath>

namespace machine::wave {

void SquareWave::Anchor(TimerTime at) {
  const double next_position = static_cast<double>(next());
  // PositionOf still uses the old anchor here, so the wave's edges move by the difference between
  // the two mappings; updating the anchor first would make it zero.
  channel_.Shift(next_position - PositionOf(at));
  anchor_time_ = at;
  anchor_position_ = next_position;
  placed_until_ = next_position;
  channel_.SkipTo(next_position);
}

double SquareWave::PositionOf(TimerTime t) const {
  return anchor_position_ + static_cast<double>(t - anchor_time_) * kSamplesPerClock;
}

TimerTime SquareWave::TimeOfNext() const {
  return anchor_time_ + static_cast<TimerTime>(std::llround(
                            (static_cast<double>(next()) - anchor_position_) / kSamplesPerClock));
}

void SquareWave::PlaceEdgesUntil(double x) {
  channel_.RunUntil(x);
  placed_until_ = std::max(placed_until_, x);
}

void SquareWave::Apply(const SpeakerChange& c) {
  double x = PositionOf(c.at);
  if (x < placed_until_) {
    ++late_changes_;
    worst_lateness_ = std::max(worst_lateness_, placed_until_ - x);
    x = placed_until_;
  }
  // Edges before the change are drawn first, while the old count still holds.
  PlaceEdgesUntil(x);
  last_change_at_ = std::max(last_change_at_, c.at);
  channel_.Apply(c, x);
}

}  // namespace machine::wave
