// Reading rendered speaker output back: where its edges are, compared with
// the exact square wave that a list of tones makes on the timer-clock
// timeline.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sound_test {

inline constexpr double kSamplesPerClock = 2400.0 / 59659.0;
inline constexpr double kTickSamples = 2048 * kSamplesPerClock;  // 82.388
inline constexpr int kKernelDelay = 32;  // output samples behind the timeline
inline constexpr double kLevel = 0.25;

// Raw native-endian 32-bit float samples, as SDL's disk driver writes them.
std::vector<float> LoadRaw(const std::string& path);

struct Tone {
  std::uint32_t divisor;
  std::int64_t ticks;
};

// The exact wave: its edges in timer clocks from the start of the first
// tone (which starts high at 0), the pitch changing phase-continuously at
// each tone boundary; *end is where the last tone ends.
std::vector<double> ModelEdges(const std::vector<Tone>& tones, double* end = nullptr);

// The speaker's sound in a signal: [onset, offset) in output samples, where
// the level rises through half of kLevel at the start and falls through it
// at the end, with sub-sample interpolation. Runs of silence shorter than
// min_gap samples do not split a sound.
struct Sound {
  double onset;
  double offset;
};
std::vector<Sound> FindSounds(const std::vector<float>& s, double min_gap);

// The zero crossings between two positions, interpolated.
std::vector<double> ZeroCrossings(const std::vector<float>& s, double from, double to);

// Measured edges (output samples) against model edges (output samples,
// kernel delay included). Model edges closer than min_spacing to a
// neighbour (pulses narrower than a sample) are left out.
struct EdgeMatch {
  int compared = 0;
  int unmatched = 0;               // model edges with no measured edge within 2 samples
  int extra = 0;                   // measured edges with no model edge
  double worst = 0;                // largest |measured - model|, samples
  double worst_at = 0;             // the model position of that edge
  double first_unmatched_at = -1;  // the model position of the first unmatched edge
};
// Model edges outside [from, to] (blurred into a sound's start or end) are
// matched but neither compared nor missed, and measured edges out there
// are never too many.
EdgeMatch MatchEdges(const std::vector<double>& model, const std::vector<double>& measured,
                     double min_spacing = 1.0, double from = -1e300, double to = 1e300);

// Amplitude of frequency hz in s[from, from + n) under a Blackman-Harris
// window, relative to a full-scale sine (1.0 for a sine of amplitude 1).
double Amplitude(const std::vector<float>& s, std::size_t from, std::size_t n, double hz,
                 double rate = 48000.0);

}  // namespace sound_test
