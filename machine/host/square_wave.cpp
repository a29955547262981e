#include "machine/host/square_wave.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace machine::host {
namespace {

// The band-limited step: the integral of a Kaiser-windowed sinc with its
// cutoff at 21 kHz (stopband from about 23 kHz, attenuation near 90 dB),
// 62 samples wide. A step at position x adds, to each sample j, the part of
// the impulse's integral that falls within (j - 1, j] around its centre
// x + kDelay; the output's running sum then holds the band-limited step
// itself, sampled. The weights are tabulated for kPhases fractional
// positions and interpolated between them; each phase sums to exactly 1, so
// every step integrates to its full height.
constexpr int kPhases = 512;
constexpr double kCutoff = 21000.0 / SquareWave::kRate;
constexpr double kBeta = 9.0;
constexpr double kHalfWidth = SquareWave::kTaps / 2.0 - 1;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 60; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

double Impulse(double u, double i0_beta) {
  constexpr double kPi = 3.14159265358979323846;
  const double r = u / kHalfWidth;
  if (r * r >= 1) return 0;
  const double arg = 2 * kCutoff * u;
  const double sinc = arg == 0 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
  return 2 * kCutoff * sinc * BesselI0(kBeta * std::sqrt(1 - r * r)) / i0_beta;
}

using Phase = std::array<double, SquareWave::kTaps>;

const std::vector<Phase>& Kernel() {
  static const std::vector<Phase> table = [] {
    constexpr int kTaps = SquareWave::kTaps;
    constexpr double kHalf = kTaps / 2.0;
    // The step's rise on a grid of 1/kPhases from -kHalf to +kHalf
    // (Simpson's rule on each interval), on which every tap's bounds fall.
    const double i0_beta = BesselI0(kBeta);
    const int points = kTaps * kPhases;
    std::vector<double> rise(static_cast<std::size_t>(points) + 1, 0.0);
    const double h = 1.0 / kPhases;
    for (int m = 0; m < points; ++m) {
      const double u = -kHalf + m * h;
      const double area =
          h / 6 * (Impulse(u, i0_beta) + 4 * Impulse(u + h / 2, i0_beta) + Impulse(u + h, i0_beta));
      rise[static_cast<std::size_t>(m) + 1] = rise[static_cast<std::size_t>(m)] + area;
    }
    std::vector<Phase> t(kPhases + 1);
    for (int p = 0; p <= kPhases; ++p) {
      // Tap i covers u in [i - frac - kHalf, i + 1 - frac - kHalf].
      double sum = 0;
      for (int i = 0; i < kTaps; ++i) {
        const int lo = std::max(0, i * kPhases - p);
        const int hi = (i + 1) * kPhases - p;
        t[p][i] = rise[static_cast<std::size_t>(hi)] - rise[static_cast<std::size_t>(lo)];
        sum += t[p][i];
      }
      for (double& v : t[p]) v /= sum;
    }
    return t;
  }();
  return table;
}

}  // namespace

SquareWave::SquareWave() : ring_(kRing, 0.0) {
  constexpr double kPi = 3.14159265358979323846;
  leak_ = std::exp(-2 * kPi * kHighPassHz / kRate);
  Kernel();
}

void SquareWave::Anchor(TimerTime at) {
  const double shift = static_cast<double>(next_) - PositionOf(at);
  anchor_t_ = at;
  anchor_x_ = static_cast<double>(next_);
  half_start_ += shift;
  next_edge_ += shift;
  gen_ = static_cast<double>(next_);
  // Moving on in time past edges of a sounding wave: take the half-cycles
  // skipped without steps, and the level they leave at once.
  if (Sounding() && next_edge_ < gen_) {
    while (next_edge_ < gen_) {
      high_ = !high_;
      half_start_ = next_edge_;
      half_len_ = HalfCycle(high_);
      next_edge_ = half_start_ + half_len_;
    }
    SetLevel(gen_, high_ ? kLevel : -kLevel);
  }
}

double SquareWave::PositionOf(TimerTime t) const {
  return anchor_x_ + static_cast<double>(t - anchor_t_) * kSamplesPerClock;
}

TimerTime SquareWave::TimeOfNext() const {
  return anchor_t_ + static_cast<TimerTime>(
                         std::llround((static_cast<double>(next_) - anchor_x_) / kSamplesPerClock));
}

double SquareWave::HalfCycle(bool high) const {
  const std::uint32_t clocks = high ? (divisor_ + 1) / 2 : divisor_ / 2;
  return clocks * kSamplesPerClock;
}

void SquareWave::AddStep(double x, double delta) {
  const double base = std::floor(x);
  const double frac = x - base;
  const double p = frac * kPhases;
  const int p0 = std::min(static_cast<int>(p), kPhases - 1);
  const double t = p - p0;
  const Phase& a = Kernel()[p0];
  const Phase& b = Kernel()[p0 + 1];
  std::int64_t j = static_cast<std::int64_t>(base) + 1;
  for (int i = 0; i < kTaps; ++i, ++j) {
    ring_[static_cast<std::size_t>(j & (kRing - 1))] += delta * (a[i] + t * (b[i] - a[i]));
  }
}

void SquareWave::SetLevel(double x, double level) {
  if (level == level_) return;
  AddStep(x, level - level_);
  level_ = level;
}

void SquareWave::GenerateUntil(double x) {
  while (Sounding() && next_edge_ < x) {
    high_ = !high_;
    SetLevel(next_edge_, high_ ? kLevel : -kLevel);
    half_start_ = next_edge_;
    half_len_ = HalfCycle(high_);
    next_edge_ = half_start_ + half_len_;
  }
  gen_ = std::max(gen_, x);
}

void SquareWave::StartWave(double x, TimerTime at) {
  if (divisor_ < kSilentBelow) {
    SetLevel(x, 0);
    return;
  }
  if (first_start_at_ < 0) first_start_at_ = at;
  high_ = true;
  SetLevel(x, kLevel);
  half_start_ = x;
  half_len_ = HalfCycle(true);
  next_edge_ = x + half_len_;
}

void SquareWave::ChangeDivisor(double x, TimerTime at, std::uint32_t divisor) {
  const bool was = Sounding();
  const double done = was ? (x - half_start_) / half_len_ : 0;
  divisor_ = divisor;
  const bool now = Sounding();
  if (was && now) {
    half_len_ = HalfCycle(high_);
    half_start_ = x - done * half_len_;
    next_edge_ = half_start_ + half_len_;
  } else if (was) {
    SetLevel(x, 0);
  } else if (now) {
    StartWave(x, at);
  }
}

void SquareWave::Apply(const SpeakerChange& c) {
  double x = PositionOf(c.at);
  if (x < gen_) {
    ++late_changes_;
    worst_lateness_ = std::max(worst_lateness_, gen_ - x);
    x = gen_;
  }
  GenerateUntil(x);
  last_change_at_ = std::max(last_change_at_, c.at);
  switch (c.kind) {
    case SpeakerChange::kPrepare:
      loaded_ = false;
      SetLevel(x, 0);
      break;
    case SpeakerChange::kDivisor: {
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
      if (!gate_) {
        gate_ = true;
        if (loaded_) StartWave(x, c.at);
      }
      break;
    case SpeakerChange::kGateOff:
      gate_ = false;
      SetLevel(x, 0);
      break;
  }
}

void SquareWave::Emit(float* out, int n) {
  for (int k = 0; k < n; ++k, ++next_) {
    double& slot = ring_[static_cast<std::size_t>(next_ & (kRing - 1))];
    out_ = leak_ * out_ + slot;
    slot = 0;
    out[k] = static_cast<float>(out_);
  }
}

}  // namespace machine::host
