/*
 * Turns raw float recordings into edge positions and compares them with a computed square wave.
 * FindSounds and ZeroCrossings work in samples while ModelEdges works in timer clocks, so its
 * result must be scaled and delayed before MatchEdges can pair the two lists. Amplitude stands
 * apart and measures a single frequency. No function keeps state between calls.
 */
#include "tests/sound/wave_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sound_test {

// An unreadable file gives an empty vector, and trailing bytes short of a whole float are dropped:
// 10 bytes make 2 samples.
std::vector<float> LoadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> s(bytes.size() / sizeof(float));
  if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
  return s;
}

std::vector<double> ModelEdges(const std::vector<Tone>& tones, double* end) {
  std::vector<double> edges;
  double t = 0;
  double done = 0;  // fraction of the current half-cycle
  bool high = true;
  for (const Tone& tone : tones) {
    const double stop = t + static_cast<double>(tone.ticks) * 2048;
    for (;;) {
      // Integer division gives an odd divisor's extra clock to the high half: 5 makes 3 high and 2
      // low. The divisor must be at least 1, or the edge never passes stop.
      const double half = high ? (tone.divisor + 1) / 2 : tone.divisor / 2;
      const double edge = t + (1 - done) * half;
      if (edge > stop) {
        // Kept as a fraction so the phase carries over: half of a 4096-clock half-cycle done
        // leaves 1024 clocks of a 2048-clock one.
        done += (stop - t) / half;
        t = stop;
        break;
      }
      edges.push_back(edge);
      t = edge;
      done = 0;
      high = !high;
    }
  }
  if (end) *end = t;
  return edges;
}

std::vector<Sound> FindSounds(const std::vector<float>& s, double min_gap) {
  constexpr double kHalf = kLevel / 2;
  std::vector<Sound> sounds;
  const auto loud = [&](std::size_t k) { return std::fabs(s[k]) >= kHalf; };
  const auto cross = [&](std::size_t k) {  // between k and k + 1
    const double a = std::fabs(s[k]), b = std::fabs(s[k + 1]);
    // Just one of the two samples reaches kHalf, so b - a is never 0; 0.05 then 0.20 crosses 0.125
    // at k + 0.5.
    return static_cast<double>(k) + (kHalf - a) / (b - a);
  };
  std::size_t k = 1;
  while (k < s.size()) {
    // A sound starts only on a quiet-to-loud step, so one already loud at sample 0 is passed over.
    if (!loud(k) || loud(k - 1)) {
      ++k;
      continue;
    }
    const double onset = cross(k - 1);
    std::size_t last = k;  // last loud sample
    for (std::size_t j = k + 1; j < s.size(); ++j) {
      if (loud(j)) {
        last = j;
      } else if (static_cast<double>(j - last) >= min_gap) {
        break;
      }
    }
    const double offset = last + 1 < s.size() ? cross(last) : static_cast<double>(last);
    sounds.push_back({onset, offset});
    k = last + 1;
  }
  return sounds;
}

std::vector<double> ZeroCrossings(const std::vector<float>& s, double from, double to) {
  std::vector<double> out;
  const auto first = static_cast<std::size_t>(std::max(1.0, std::ceil(from)));
  const auto last = static_cast<std::size_t>(std::min<double>(static_cast<double>(s.size()), to));
  for (std::size_t k = first; k < last; ++k) {
    const double a = s[k - 1], b = s[k];
    // Zero counts as positive, so a sign change through an exact 0 gives one crossing; -0.1 then
    // 0.3 crosses at k - 0.75.
    if ((a < 0 && b >= 0) || (a >= 0 && b < 0)) {
      out.push_back(static_cast<double>(k - 1) + a / (a - b));
    }
  }
  return out;
}

EdgeMatch MatchEdges(const std::vector<double>& model, const std::vector<double>& measured,
                     double min_spacing, double from, double to) {
  constexpr double kWindow = 2.0;
  EdgeMatch m;
  std::vector<bool> used(measured.size(), false);
  // Only moves forward, so both lists must be ascending.
  std::size_t j = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    const double x = model[i];
    while (j < measured.size() && measured[j] < x - kWindow) ++j;
    std::size_t best = measured.size();
    for (std::size_t k = j; k < measured.size() && measured[k] <= x + kWindow; ++k) {
      if (best == measured.size() || std::fabs(measured[k] - x) < std::fabs(measured[best] - x)) {
        best = k;
      }
    }
    const bool narrow = (i > 0 && x - model[i - 1] < min_spacing) ||
                        (i + 1 < model.size() && model[i + 1] - x < min_spacing) || x < from ||
                        x > to;
    if (best == measured.size()) {
      if (!narrow && m.unmatched++ == 0) m.first_unmatched_at = x;
      continue;
    }
    // Marked before the narrow test, so the partner of a left-out model edge is not counted as
    // extra.
    used[best] = true;
    if (narrow) continue;
    ++m.compared;
    const double d = std::fabs(measured[best] - x);
    if (d > m.worst) {
      m.worst = d;
      m.worst_at = x;
    }
  }
  for (std::size_t k = 0; k < measured.size(); ++k) {
    if (!used[k] && measured[k] >= from - kWindow && measured[k] <= to + kWindow) ++m.extra;
  }
  return m;
}

double Amplitude(const std::vector<float>& s, std::size_t from, std::size_t n, double hz,
                 double rate) {
  constexpr double kPi = 3.14159265358979323846;
  std::complex<double> sum = 0;
  double weight = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = 2 * kPi * static_cast<double>(i) / static_cast<double>(n - 1);
    const double w =
        0.35875 - 0.48829 * std::cos(r) + 0.14128 * std::cos(2 * r) - 0.01168 * std::cos(3 * r);
    const double phase = -2 * kPi * hz * static_cast<double>(i) / rate;
    sum += w * static_cast<double>(s[from + i]) * std::polar(1.0, phase);
    weight += w;
  }
  // A real sine splits evenly between +hz and -hz, hence the 2; dividing by weight undoes the
  // window's scaling. n must be at least 2, since r divides by n - 1.
  return 2 * std::abs(sum) / weight;
}

}  // namespace sound_test
