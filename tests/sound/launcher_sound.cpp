/*
 * Checks a recording at 48000 samples per second against the start beeps and the engine-start
 * effect. CheckBeepsAndEffect splits it into sounds, measures pitch and lengths, and has
 * CheckSound compare each sound's zero crossings with the edges modelled from the tone lists. An
 * empty problem means that everything matched.
 */
#include "tests/sound/launcher_sound.h"

#include <cmath>
#include <cstdio>

namespace sound_test {
namespace {

constexpr double kMsPerSample = 1000.0 / 48000;

std::string Format(const char* fmt, double a, double b = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Compares one sound with the tones it should hold; the sound may end up to
// cut_ticks early.
std::string CheckSound(const std::vector<float>& s, const Sound& sound,
                       const std::vector<Tone>& tones, int cut_ticks, SoundCheck& out) {
  double end = 0;
  const std::vector<double> clocks = ModelEdges(tones, &end);
  const double length = sound.offset - sound.onset;  // samples
  const double full = end * kSamplesPerClock;
  // Half a sample of slack on both sides; only the short side is widened, by cut_ticks.
  if (length > full + 0.5 || length < full - cut_ticks * kTickSamples - 0.5) {
    return Format("sound of %.1f samples where %.1f were due", length, full);
  }
  std::vector<double> model;
  for (double t : clocks) {
    const double x = sound.onset + t * kSamplesPerClock;
    // Edges due after an early end are left out, so a permitted cut does not count as missing
    // edges.
    if (x < sound.offset - 1) model.push_back(x);
  }
  const EdgeMatch m = MatchEdges(model, ZeroCrossings(s, sound.onset + 1, sound.offset - 1));
  // Accumulates over both sounds when there are two.
  out.worst_edge = std::max(out.worst_edge, m.worst);
  out.edges += m.compared;
  if (m.unmatched > 0 || m.extra > 0) {
    return Format("%.0f edges missing, %.0f edges too many", m.unmatched, m.extra);
  }
  if (m.worst >= 0.5) return Format("an edge %.3f samples off at %.1f", m.worst, m.worst_at);
  return "";
}

}  // namespace

// 1193180 / 2000 truncates to divisor 596; five tones of 33 ticks make the 165 ticks used below.
std::vector<Tone> StartBeepTones() { return std::vector<Tone>(5, Tone{596, 33}); }

// Ten rises of 21 tones and twelve falls of 20 make 450, each one tick long. The division
// truncates: 100 Hz gives 11931.
std::vector<Tone> EffectTones() {
  std::vector<Tone> t;
  for (int base = 100; base <= 1000; base += 100) {
    for (int f = base; f <= base + 200; f += 10) t.push_back({1193180u / f, 1});
  }
  for (int fall = 0; fall < 12; ++fall) {
    for (int f = 4000; f >= 200; f -= 200) t.push_back({1193180u / f, 1});
  }
  return t;
}

SoundCheck CheckBeepsAndEffect(const std::vector<float>& s, int cut_ticks) {
  SoundCheck out;
  // Silences of a tick or more split sounds.
  const std::vector<Sound> sounds = FindSounds(s, kTickSamples * 0.9);
  out.sounds = static_cast<int>(sounds.size());
  const double beeps = 165 * kTickSamples;
  if (sounds.empty() || sounds.size() > 2) {
    out.problem = Format("%.0f sounds where one or two were due", sounds.size());
    return out;
  }
  // The beep's pitch from its zero crossings.
  const std::vector<double> z = ZeroCrossings(
      s, sounds[0].onset + 1, std::min(sounds[0].offset, sounds[0].onset + beeps) - 1);
  if (z.size() > 2) {
    // A cycle has two crossings: 11 crossings over 120 samples are 5 cycles in 2.5 ms, or 2000 Hz.
    out.beep_hz = (static_cast<double>(z.size()) - 1) / 2 / ((z.back() - z.front()) / 48000);
  }
  std::vector<Tone> tones = StartBeepTones();
  if (sounds.size() == 1) {
    // The effect's first call came while the beeps sounded: one sound.
    const std::vector<Tone> effect = EffectTones();
    tones.insert(tones.end(), effect.begin(), effect.end());
    out.beep_ms = beeps * kMsPerSample;
    out.effect_ms = (sounds[0].offset - sounds[0].onset - beeps) * kMsPerSample;
    out.problem = CheckSound(s, sounds[0], tones, cut_ticks, out);
  } else {
    out.beep_ms = (sounds[0].offset - sounds[0].onset) * kMsPerSample;
    out.effect_ms = (sounds[1].offset - sounds[1].onset) * kMsPerSample;
    // The beeps must have their full length here; only the last sound may be cut.
    out.problem = CheckSound(s, sounds[0], tones, 0, out);
    if (out.problem.empty()) out.problem = CheckSound(s, sounds[1], EffectTones(), cut_ticks, out);
  }
  return out;
}

}  // namespace sound_test
