#include "machine/native/wave/band_limited_steps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace machine::wave {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The band-limited step: the integral of a Kaiser-windowed sinc with its
// cutoff at 21 kHz (stopband from about 23 kHz, attenuation near 90 dB),
// 62 samples wide. A step at position x adds, to each sample j, the part of
// the impulse's integral that falls within (j - 1, j] around its centre
// x + kDelay; the output's running sum then holds the band-limited step
// itself, sampled. The weights are tabulated for kPhases fractional
// positions and interpolated between them; each phase sums to exactly 1, so
// every step integrates to its full height.
constexpr int kPhases = 512;
constexpr int kTaps = BandLimitedSteps::kTaps;
constexpr double kCutoff = 21000.0 / BandLimitedSteps::kRate;
constexpr double kBeta = 9.0;
constexpr double kHalfWidth = kTaps / 2.0 - 1;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 60; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

double WindowedSinc(double u, double i0_beta) {
  const double r = u / kHalfWidth;
  if (r * r >= 1) return 0;
  const double arg = 2 * kCutoff * u;
  const double sinc = arg == 0 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
  return 2 * kCutoff * sinc * BesselI0(kBeta * std::sqrt(1 - r * r)) / i0_beta;
}

using StepWeights = std::array<double, kTaps>;

const std::vector<StepWeights>& WeightsByPhase() {
  static const std::vector<StepWeights> table = [] {
    constexpr double kHalf = kTaps / 2.0;
    // The step's rise on a grid of 1/kPhases from -kHalf to +kHalf
    // (Simpson's rule on each interval), on which every tap's bounds fall.
    const double i0_beta = BesselI0(kBeta);
    const int points = kTaps * kPhases;
    std::vector<double> rise(static_cast<std::size_t>(points) + 1, 0.0);
    const double h = 1.0 / kPhases;
    double left = WindowedSinc(-kHalf, i0_beta);
    for (int m = 0; m < points; ++m) {
      const double u = -kHalf + m * h;
      const double right = WindowedSinc(u + h, i0_beta);
      const double area = h / 6 * (left + 4 * WindowedSinc(u + h / 2, i0_beta) + right);
      rise[static_cast<std::size_t>(m) + 1] = rise[static_cast<std::size_t>(m)] + area;
      left = right;
    }
    std::vector<StepWeights> weights(kPhases + 1);
    for (int p = 0; p <= kPhases; ++p) {
      // Tap i covers u in [i - frac - kHalf, i + 1 - frac - kHalf].
      double sum = 0;
      for (int i = 0; i < kTaps; ++i) {
        const int lo = std::max(0, i * kPhases - p);
        const int hi = (i + 1) * kPhases - p;
        weights[p][i] = rise[static_cast<std::size_t>(hi)] - rise[static_cast<std::size_t>(lo)];
        sum += weights[p][i];
      }
      for (double& v : weights[p]) v /= sum;
    }
    return weights;
  }();
  return table;
}

// The step's kernel added to a contiguous run of the ring: a fixed count of
// unaliased elements, which the compiler vectorises.
void AddKernel(double* __restrict run, const double* __restrict a, const double* __restrict b,
               double delta, double blend) {
  for (int i = 0; i < BandLimitedSteps::kTaps; ++i)
    run[i] += delta * (a[i] + blend * (b[i] - a[i]));
}

}  // namespace

BandLimitedSteps::BandLimitedSteps() { leak_ = std::exp(-2 * kPi * kHighPassHz / kRate); }

void BandLimitedSteps::BuildTables() { WeightsByPhase(); }

void BandLimitedSteps::AddStep(double x, double delta) {
  const double base = std::floor(x);
  const double phase = (x - base) * kPhases;
  const int lower = std::min(static_cast<int>(phase), kPhases - 1);
  const double blend = phase - lower;
  const StepWeights& a = WeightsByPhase()[lower];
  const StepWeights& b = WeightsByPhase()[lower + 1];
  const auto start = static_cast<std::size_t>((static_cast<std::int64_t>(base) + 1) & (kRing - 1));
  if (start <= kRing - kTaps) {
    AddKernel(&ring_[start], a.data(), b.data(), delta, blend);
    return;
  }
  for (int i = 0; i < kTaps; ++i) {
    ring_[(start + i) & (kRing - 1)] += delta * (a[i] + blend * (b[i] - a[i]));
  }
}

void BandLimitedSteps::SetLevel(double x, double level) {
  if (level == level_) return;
  AddStep(x, level - level_);
  level_ = level;
}

void BandLimitedSteps::Emit(float* out, int n) {
  for (int k = 0; k < n; ++k, ++next_) {
    double& slot = ring_[static_cast<std::size_t>(next_ & (kRing - 1))];
    out_ = leak_ * out_ + slot;
    slot = 0;
    out[k] = static_cast<float>(out_);
  }
}

}  // namespace machine::wave
