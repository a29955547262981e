// The start beeps and the engine-start effect on the simulated machine: the
// calls they make, in order with their break checks, and what is heard.
#include "launcher/engine_start_sound.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "runtime/sound/tone_generator.h"
#include "tests/sound/call_spy.h"
#include "tests/support/sim_program.h"

namespace {

using machine::kToneTickClocks;
using machine::TimerTime;
using machine::sim::SimMachine;
using SoundRun = machine::sim::SimSpeaker::Run;
using sound_test::SpyCall;

// The calls as a string: B for BreakCheck, T for PlayTone (TestBreak calls
// inside PlayTone are left out).
std::string Pattern(const std::vector<SpyCall>& calls) {
  std::string out;
  for (const SpyCall& c : calls) {
    if (c.kind == SpyCall::kBreakCheck) out += 'B';
    if (c.kind == SpyCall::kPlayTone) out += 'T';
  }
  return out;
}

// `head` followed by n times s.
std::string Repeat(const std::string& s, int n, std::string head = "") {
  for (int i = 0; i < n; ++i) head += s;
  return head;
}

struct Tone {
  std::int16_t frequency;
  float duration;
};

// The effect's tones as listed for it: ten rising runs of 21, twelve falls
// of 20.
std::vector<Tone> EffectTones() {
  std::vector<Tone> tones;
  for (int base = 100; base <= 1000; base += 100) {
    for (int f = base; f <= base + 200; f += 10) {
      tones.push_back({static_cast<std::int16_t>(f), 0.06f});
    }
  }
  for (int fall = 0; fall < 12; ++fall) {
    for (int f = 4000; f >= 200; f -= 200) tones.push_back({static_cast<std::int16_t>(f), 0.05f});
  }
  return tones;
}

bool SameBits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

void ExpectTones(const std::vector<SpyCall>& calls, const std::vector<Tone>& want) {
  ASSERT_EQ(calls.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(calls[i].frequency, want[i].frequency) << "call " << i;
    EXPECT_TRUE(SameBits(calls[i].duration, want[i].duration)) << "call " << i;
  }
}

class EngineStartSound : public ::testing::Test {
 protected:
  void SetUp() override {
    sound_test::Spy().Reset();
    sim.streams.output_is_console = false;
  }
  void TearDown() override { sound_test::Spy().Reset(); }
  // Runs body as the program with the calls recorded, then lets the queued
  // tones sound out.
  void Record(void (*body)()) {
    testing_support::RunOnSim(sim, [&] {
      sound_test::Spy().recording = true;
      body();
      sound_test::Spy().recording = false;
      tarnwick::WaitForTonesToEnd();
    });
  }
  SimMachine sim;
};

TEST_F(EngineStartSound, StartBeepsAreFiveCallsWithABreakCheckBeforeEveryStep) {
  Record(tarnwick::PlayStartBeeps);
  // Loop start, then per pass: the tone, the step-and-test.
  EXPECT_EQ(Pattern(sound_test::Spy().calls), Repeat("BTB", 5, "B"));
  ExpectTones(sound_test::Spy().Tones(), std::vector<Tone>(5, Tone{2000, 1.0f}));
  const TimerTime t0 = sim.tone_clock.start_times.at(0);
  EXPECT_EQ(sim.speaker.Runs(sim.tone_clock.now()),
            (std::vector<SoundRun>{{596, t0, t0 + 165 * kToneTickClocks}}));
}

TEST_F(EngineStartSound, EffectIs450CallsInOrderWithItsBreakChecks) {
  Record(tarnwick::PlayEngineStartEffect);
  // Rising: loop start; per run the top, the inner loop start, 21 passes and
  // the step. Falling: loop start; per fall the inner start, 20 passes and
  // the step.
  const std::string rising = Repeat(Repeat("BTB", 21, "BB") + "B", 10, "B");
  const std::string falling = Repeat(Repeat("BTB", 20, "B") + "B", 12, "B");
  EXPECT_EQ(Pattern(sound_test::Spy().calls), rising + falling);
  ExpectTones(sound_test::Spy().Tones(), EffectTones());
}

TEST_F(EngineStartSound, EffectSounds450OneTickTonesWithNoGap) {
  Record(tarnwick::PlayEngineStartEffect);
  ASSERT_EQ(sim.tone_clock.starts, 1);
  const TimerTime t0 = sim.tone_clock.start_times[0];
  const std::vector<SoundRun> runs = sim.speaker.Runs(sim.tone_clock.now());
  const std::vector<Tone> tones = EffectTones();
  ASSERT_EQ(runs.size(), tones.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto divisor = static_cast<std::uint16_t>(1193180 / tones[i].frequency);
    const TimerTime from = t0 + static_cast<TimerTime>(i) * kToneTickClocks;
    EXPECT_EQ(runs[i], (SoundRun{divisor, from, from + kToneTickClocks})) << "tone " << i;
  }
  // 450 ticks (772.4 ms) from the first tick; the next one stops the clock.
  EXPECT_EQ(sim.tone_clock.ticks_run, 451);
  EXPECT_EQ(runs.front().divisor, 11931);  // 100 Hz
  EXPECT_EQ(runs[209].divisor, 994);       // 1200 Hz
  EXPECT_EQ(runs[210].divisor, 298);       // 4000 Hz
  EXPECT_EQ(runs.back().divisor, 5965);    // 200 Hz
}

// The whole launcher on the simulated machine, the answer on a redirected
// standard input.
int CountLauncherTones(const std::string& answer, SimMachine& sim) {
  sim.streams.input_is_console = false;
  sim.streams.in = answer + "\r";
  sound_test::Spy().recording = true;
  testing_support::RunLauncherOnSim(sim);
  sound_test::Spy().recording = false;
  return static_cast<int>(sound_test::Spy().Tones().size());
}

TEST_F(EngineStartSound, LauncherPlays455TonesWhenItPatchesAndFiveForQ) {
  const struct {
    const char* answer;
    int tones;
  } kCases[] = {{"2", 455}, {"1", 455}, {"x", 455}, {"Q", 5}, {"q", 5}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("answer ") + c.answer);
    SimMachine local;
    sound_test::Spy().Reset();
    EXPECT_EQ(CountLauncherTones(c.answer, local), c.tones);
    std::vector<Tone> want(5, Tone{2000, 1.0f});
    if (c.tones == 455) {
      const std::vector<Tone> effect = EffectTones();
      want.insert(want.end(), effect.begin(), effect.end());
    }
    ExpectTones(sound_test::Spy().Tones(), want);
    // The beeps are one tone; the effect follows with no gap (no time
    // passes on the simulated machine between its calls).
    EXPECT_EQ(local.tone_clock.starts, 1);
    EXPECT_FALSE(local.tone_clock.Running());
  }
}

}  // namespace
