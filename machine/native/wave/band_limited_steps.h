// Band-limited synthesis at 48 kHz: a signal made of level changes placed
// at fractional sample positions, each drawn as a windowed-sinc step so
// that nothing above 21 kHz folds back into hearing, then passed through a
// 5 Hz high-pass that keeps it free of DC.
//
// Output sample m shows the signal at position m - kDelay (the kernel's
// half-length): a step at position x is centred on sample x + kDelay.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace machine::wave {

class BandLimitedSteps {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kTaps = 64;
  static constexpr int kDelay = kTaps / 2;
  static constexpr double kHighPassHz = 5.0;
  // The most samples Emit makes at once; steps may be placed up to this far
  // (plus the kernel) past the next sample.
  static constexpr int kMaxBlock = 4096;

  BandLimitedSteps();
  // Builds the step's weights, shared by every instance (a few milliseconds);
  // the first step placed builds them otherwise.
  static void BuildTables();

  // A change of level to `level` at position x (output samples, no earlier
  // than the next sample to emit); equal levels add nothing.
  void SetLevel(double x, double level);
  double level() const { return level_; }

  // The next n samples (n <= kMaxBlock), with every step placed before them.
  void Emit(float* out, int n);
  // Index of the next output sample.
  std::int64_t next() const { return next_; }

 private:
  static constexpr int kRing = 8192;  // > kMaxBlock + kTaps

  void AddStep(double x, double delta);

  std::array<double, kRing> ring_{};  // band-limited impulses, integrated on output
  std::int64_t next_ = 0;
  double level_ = 0;
  double out_ = 0;  // the high-passed integral
  double leak_ = 0;
};

}  // namespace machine::wave
