// The speaker's renderer offline: a known list of changes in, samples out,
// the edges found again in them and compared with the exact wave.
#include "machine/native/wave/square_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "machine/native/wave/band_limited_steps.h"
#include "tests/sound/wave_analysis.h"

namespace {

using machine::SpeakerChange;
using machine::TimerTime;
using machine::wave::SquareWave;
using sound_test::Tone;

struct VectorSource {
  const std::vector<SpeakerChange>& changes;
  std::size_t next = 0;
  const SpeakerChange* Peek() { return next < changes.size() ? &changes[next] : nullptr; }
  void Pop() { ++next; }
};

// The changes the tone generator makes for tones played back to back from
// `start`: the square wave prepared and the speaker on, one count per tone
// at its first tick, the speaker off at the end.
std::vector<SpeakerChange> ChangesFor(const std::vector<Tone>& tones, TimerTime start) {
  std::vector<SpeakerChange> c{{start, SpeakerChange::kPrepare, 0},
                               {start, SpeakerChange::kGateOn, 0}};
  TimerTime t = start;
  for (const Tone& tone : tones) {
    c.push_back({t, SpeakerChange::kDivisor, static_cast<std::uint16_t>(tone.divisor)});
    t += tone.ticks * 2048;
  }
  c.push_back({t, SpeakerChange::kGateOff, 0});
  return c;
}

// Renders in the audio callback's blocks; output sample 0 shows `anchor`.
std::vector<float> Render(const std::vector<SpeakerChange>& changes, TimerTime anchor,
                          std::size_t samples, int block = 240) {
  SquareWave wave;
  wave.Anchor(anchor);
  VectorSource source{changes};
  std::vector<float> out(samples);
  for (std::size_t at = 0; at < samples; at += static_cast<std::size_t>(block)) {
    const int n =
        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), samples - at));
    wave.Render(out.data() + at, n, source);
  }
  EXPECT_EQ(wave.late_changes(), 0);
  return out;
}

std::vector<Tone> BeepsAndEffect() {
  std::vector<Tone> t(5, Tone{596, 33});
  for (int base = 100; base <= 1000; base += 100) {
    for (int f = base; f <= base + 200; f += 10) t.push_back({1193180u / f, 1});
  }
  for (int fall = 0; fall < 12; ++fall) {
    for (int f = 4000; f >= 200; f -= 200) t.push_back({1193180u / f, 1});
  }
  return t;
}

struct EdgeCase {
  const char* name;
  std::vector<Tone> tones;
};

// Every edge of the rendered wave within half a sample of the exact wave's,
// the start and the end too, for tones placed at awkward fractions of a
// sample far out on the timeline.
TEST(SquareWave, EdgesWithinHalfASampleOfTheExactWave) {
  const EdgeCase cases[] = {
      {"beeps and effect", BeepsAndEffect()},
      {"large jumps of pitch",
       {{596, 3}, {2386, 5}, {298, 2}, {11931, 4}, {397, 1}, {1193, 7}, {75, 3}, {32248, 9}}},
      {"odd and even counts, the highest audible",
       {{1193, 20}, {1192, 20}, {61, 10}, {60, 10}, {1193, 5}}},
  };
  const TimerTime anchor = 123'456'789'012;  // weeks of uptime in timer clocks
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TimerTime start = anchor + 777;  // not on a sample
    double end = 0;
    const std::vector<double> model_clocks = sound_test::ModelEdges(c.tones, &end);
    const double x0 = 777 * sound_test::kSamplesPerClock + sound_test::kKernelDelay;
    std::vector<double> model;
    model.reserve(model_clocks.size());
    for (double t : model_clocks) model.push_back(x0 + t * sound_test::kSamplesPerClock);

    const auto samples = static_cast<std::size_t>(x0 + end * sound_test::kSamplesPerClock + 4800);
    const std::vector<float> out = Render(ChangesFor(c.tones, start), anchor, samples);

    const std::vector<sound_test::Sound> sounds = sound_test::FindSounds(out, 60);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_NEAR(sounds[0].onset, x0, 0.5);
    EXPECT_NEAR(sounds[0].offset, x0 + end * sound_test::kSamplesPerClock, 0.5);
    const sound_test::EdgeMatch m = sound_test::MatchEdges(
        model, sound_test::ZeroCrossings(out, sounds[0].onset + 1, sounds[0].offset - 1));
    EXPECT_EQ(m.unmatched, 0);
    EXPECT_EQ(m.extra, 0);
    EXPECT_GT(m.compared, static_cast<int>(model.size()) - 3);
    EXPECT_LT(m.worst, 0.5) << "at sample " << m.worst_at;
    RecordProperty(std::string("worst_edge_error_") + std::to_string(&c - cases),
                   std::to_string(m.worst));
    std::printf("%s: %d edges, worst %.4f samples\n", c.name, m.compared, m.worst);
  }
}

TEST(SquareWave, AliasComponentsOfA4kHzToneBelowMinus60dB) {
  // 1,193,180 / 298 = 4003.96 Hz: odd harmonics from 12 kHz up fold back
  // (the 11th to 3956 Hz, the 13th to 4052 Hz, ...).
  const double f0 = 1193180.0 / 298;
  const std::vector<float> out = Render(ChangesFor({{298, 2000}}, 0), 0, 48000 * 3 + 4800);
  const std::size_t from = 48000, n = 48000;  // one second, well inside
  const double fundamental = sound_test::Amplitude(out, from, n, f0);
  EXPECT_NEAR(fundamental, 4 / 3.14159265358979 * sound_test::kLevel, 0.01);
  EXPECT_NEAR(sound_test::Amplitude(out, from, n, 3 * f0) / fundamental, 1.0 / 3, 0.01);
  double worst_db = -1000;
  double worst_hz = 0;
  for (int k = 5; k <= 201; k += 2) {
    double alias = std::fmod(k * f0, 48000.0);
    if (alias > 24000) alias = 48000 - alias;
    if (k * f0 < 21000) continue;  // a true harmonic inside the band
    if (alias > 20000) continue;   // folded above hearing
    const double db = 20 * std::log10(sound_test::Amplitude(out, from, n, alias) / fundamental);
    if (db > worst_db) {
      worst_db = db;
      worst_hz = alias;
    }
  }
  EXPECT_LT(worst_db, -60) << "at " << worst_hz << " Hz";
  std::printf("worst alias %.1f dB at %.1f Hz\n", worst_db, worst_hz);
}

TEST(SquareWave, UltrasonicCountsAreSilent) {
  for (std::uint32_t divisor : {18u, 36u, 59u}) {
    SCOPED_TRACE(divisor);
    const std::vector<float> out = Render(ChangesFor({{divisor, 100}}, 5000), 0, 12000);
    double peak = 0;
    for (float v : out) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    EXPECT_EQ(peak, 0.0);
  }
  // A rest between two tones: silence, then a fresh start.
  const std::vector<float> out =
      Render(ChangesFor({{596, 20}, {18, 20}, {596, 20}}, 0), 0, 60 * 83 + 4800);
  const std::vector<sound_test::Sound> sounds = sound_test::FindSounds(out, 60);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_NEAR(sounds[1].onset - sounds[0].onset, 40 * sound_test::kTickSamples, 0.5);
  double rest_peak = 0;
  for (auto k = static_cast<std::size_t>(sounds[0].offset + 40); k < sounds[1].onset - 40; ++k) {
    rest_peak = std::max(rest_peak, static_cast<double>(std::fabs(out[k])));
  }
  EXPECT_LT(rest_peak, 0.01 * sound_test::kLevel);
}

TEST(SquareWave, EqualCountsInARowJoinWithNoBreak) {
  std::vector<SpeakerChange> once = ChangesFor({{596, 165}}, 300);
  std::vector<SpeakerChange> every_tick = ChangesFor(std::vector<Tone>(165, Tone{596, 1}), 300);
  EXPECT_EQ(Render(once, 0, 16000), Render(every_tick, 0, 16000));
}

TEST(SquareWave, DcFreeAndBackToRestAfterTheSpeakerGoesOff) {
  // An odd count (high one clock longer than low) for two seconds.
  const std::vector<float> out = Render(ChangesFor({{1193, 1165}}, 0), 0, 48000 * 4);
  double sum = 0;
  for (std::size_t k = 48000; k < 96000; ++k) sum += out[k];
  EXPECT_LT(std::fabs(sum / 48000), 1e-4);
  double tail = 0;
  for (std::size_t k = 48000 * 3; k < out.size(); ++k) {
    tail = std::max(tail, static_cast<double>(std::fabs(out[k])));
  }
  EXPECT_LT(tail, 1e-4);
  double peak = 0;
  for (float v : out) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  EXPECT_LT(peak, 0.4);  // a comfortable level, clipping nowhere near
}

TEST(SquareWave, LateChangeSoundsAtOnce) {
  SquareWave wave;
  wave.Anchor(0);
  std::vector<float> out(4800);
  const std::vector<SpeakerChange> none;
  VectorSource empty{none};
  wave.Render(out.data(), 2400, empty);                                 // 50 ms rendered
  const std::vector<SpeakerChange> late = ChangesFor({{596, 100}}, 0);  // stamped at 0
  VectorSource source{late};
  wave.Render(out.data() + 2400, 2400, source);
  EXPECT_EQ(wave.late_changes(), 3);  // prepare, gate, count
  EXPECT_NEAR(wave.worst_lateness(), 2400, 1e-9);
  const std::vector<sound_test::Sound> sounds = sound_test::FindSounds(out, 60);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(sounds[0].onset, 2400 + sound_test::kKernelDelay, 0.5);
}

}  // namespace

// A step whose kernel runs across the end of the renderer's ring sounds
// exactly as the same step anywhere else.
TEST(BandLimitedSteps, AStepAcrossTheRingsEndSoundsAsAnyOther) {
  using machine::wave::BandLimitedSteps;
  const auto render = [](int silence_before) {
    BandLimitedSteps steps;
    std::vector<float> out(4096);
    for (int left = silence_before; left > 0; left -= 4096) {
      steps.Emit(out.data(), std::min(left, 4096));
    }
    steps.SetLevel(static_cast<double>(steps.next()) + 10.3, 1.0);
    std::vector<float> heard(200);
    steps.Emit(heard.data(), 200);
    return heard;
  };
  const std::vector<float> elsewhere = render(100);
  for (const int before : {8192 - 40, 8192 - 11, 8192 - 12, 2 * 8192 - 70}) {
    EXPECT_EQ(render(before), elsewhere) << before << " samples before the step";
  }
  EXPECT_GT(elsewhere.back(), 0.5f);  // the step is there
}
