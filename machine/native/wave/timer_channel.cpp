/*
 * Runs the wave as a chain of half-cycles, each starting at the exact edge that ended the one
 * before, so no rounding to whole samples builds up. Apply changes the wave from x on and expects
 * the edges before x to have been run already.
 */
#include "machine/native/wave/timer_channel.h"

namespace machine::wave {

double TimerChannel::HalfCycle(bool high) const {
  const std::uint32_t clocks = high ? (divisor_ + 1) / 2 : divisor_ / 2;
  return clocks * kSamplesPerClock;
}

void TimerChannel::NextHalfCycle(double at) {
  half_start_ = at;
  half_len_ = HalfCycle(high_);
  next_edge_ = half_start_ + half_len_;
}

void TimerChannel::RunUntil(double x) {
  while (Sounding() && next_edge_ < x) {
    high_ = !high_;
    speaker_.SetLevel(next_edge_, high_ ? kLevel : -kLevel);
    NextHalfCycle(next_edge_);
  }
}

void TimerChannel::Shift(double by) {
  half_start_ += by;
  next_edge_ += by;
}

void TimerChannel::SkipTo(double x) {
  // With no edge passed, the level already placed still holds.
  if (!Sounding() || next_edge_ >= x) return;
  while (next_edge_ < x) {
    high_ = !high_;
    NextHalfCycle(next_edge_);
  }
  speaker_.SetLevel(x, high_ ? kLevel : -kLevel);
}

void TimerChannel::StartWave(double x, TimerTime at) {
  if (divisor_ < kSilentBelow) {
    speaker_.SetLevel(x, 0);
    return;
  }
  latest_start_at_ = at;
  high_ = true;
  speaker_.SetLevel(x, kLevel);
  NextHalfCycle(x);
}

void TimerChannel::ChangeDivisor(double x, TimerTime at, std::uint32_t divisor) {
  const bool was = Sounding();
  // The share of the half-cycle done is kept, not its length. With 4 of 10 samples done and a new
  // half-cycle of 5, the start becomes x - 2 and the next edge x + 3.
  const double done = was ? (x - half_start_) / half_len_ : 0;
  divisor_ = divisor;
  const bool now = Sounding();
  if (was && now) {
    half_len_ = HalfCycle(high_);
    half_start_ = x - done * half_len_;
    next_edge_ = half_start_ + half_len_;
  } else if (was) {
    speaker_.SetLevel(x, 0);
  } else if (now) {
    StartWave(x, at);
  }
}

void TimerChannel::Apply(const SpeakerChange& c, double x) {
  switch (c.kind) {
    case SpeakerChange::kPrepare:
      loaded_ = false;
      speaker_.SetLevel(x, 0);
      break;
    case SpeakerChange::kDivisor: {
      // The timer takes a count of 0 as 65536, its longest period.
      const std::uint32_t divisor = c.divisor == 0 ? 65536u : c.divisor;
      if (!loaded_) {
        loaded_ = true;
        divisor_ = divisor;
        if (gate_) StartWave(x, c.at);
      } else if (divisor != divisor_) {
        ChangeDivisor(x, c.at, divisor);
      }
      break;
    }
    case SpeakerChange::kGateOn:
      // A gate already on is left alone, so the wave in progress is not restarted.
      if (!gate_) {
        gate_ = true;
        if (loaded_) StartWave(x, c.at);
      }
      break;
    case SpeakerChange::kGateOff:
      gate_ = false;
      speaker_.SetLevel(x, 0);
      break;
  }
}

}  // namespace machine::wave
