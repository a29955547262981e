// The tone generator on the simulated machine: what each PlayTone queues or
// raises, how calls wait for the tone clock, and what the speaker hears tick
// by tick.
#include "runtime/sound/tone_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "runtime/console/text_console.h"
#include "runtime/frame/program_frame.h"
#include "runtime/frame/state/break_check.h"
#include "runtime/frame/state/run_time_error.h"
#include "tests/sound/call_spy.h"
#include "tests/support/sim_program.h"

namespace {

using machine::kToneTickClocks;
using machine::TimerTime;
using machine::sim::SimMachine;
using machine::sim::SimSpeaker;
using SoundRun = SimSpeaker::Run;
using tarnwick::PlayTone;

constexpr TimerTime kTick = kToneTickClocks;

class ToneGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    sound_test::Spy().Reset();
    sim.streams.output_is_console = false;  // reports end without a key wait
  }
  void TearDown() override {
    sound_test::Spy().Reset();
    // Every change reached the speaker with the tick held or from inside
    // the tick, in time order.
    EXPECT_EQ(sim.speaker.unguarded, 0);
    EXPECT_EQ(sim.speaker.out_of_order, 0);
  }
  // Runs body as the program; returns how it ended.
  tarnwick::RunEnd RunProgram(const std::function<void()>& body) {
    testing_support::RunOnSim(sim, body);
    return tarnwick::CurrentEnd();
  }
  std::vector<SoundRun> Heard() { return sim.speaker.Runs(sim.tone_clock.now()); }

  SimMachine sim;
};

// PlayTone's argument steps: sign, zero, range, scale, frequency test,
// divisor, length. Each call comes after two one-tick tones, so that a call
// that waits for the queue shows it.
enum class Outcome {
  kError,    // RunTimeError before the wait
  kLate,     // RunTimeError after the wait
  kStops,    // a zero duration: everything silenced at once
  kNothing,  // scaled count 0: nothing queued, nothing waits
  kQueued,
};
struct ToneCase {
  std::int16_t frequency;
  float duration;
  Outcome outcome;
  std::uint16_t error = 0;
  int ticks = 0;
  std::uint16_t divisor = 0;
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

const ToneCase kToneCases[] = {
    {2000, -1.0f, Outcome::kError, 5},
    {2000, -0.0f, Outcome::kError, 5},
    {2000, -kInf, Outcome::kError, 5},
    {2000, -kNaN, Outcome::kError, 5},
    {2000, +0.0f, Outcome::kStops},
    {2000, 1e-45f, Outcome::kStops},  // the smallest subnormal
    {5, 0.0f, Outcome::kStops},       // the frequency is not looked at
    {2000, 0.02f, Outcome::kNothing},
    {5, 0.02f, Outcome::kNothing},
    {-7, 0.02f, Outcome::kNothing},
    {2000, 0.05f, Outcome::kQueued, 0, 1, 596},
    {2000, 0.06f, Outcome::kQueued, 0, 1, 596},
    {2000, 1.0f, Outcome::kQueued, 0, 33, 596},
    {2000, 2.0f, Outcome::kQueued, 0, 66, 596},
    {2000, 1985.8f, Outcome::kQueued, 0, 65532, 596},
    {2000, 1985.9f, Outcome::kQueued, 0, 65535, 596},
    {2000, 65535.4f, Outcome::kQueued, 0, 65535, 596},
    {2000, 65535.5f, Outcome::kError, 5},
    {2000, 2147483520.0f, Outcome::kError, 5},  // the largest float below 2^31
    {2000, 2147483648.0f, Outcome::kError, 6},
    {2000, kInf, Outcome::kError, 6},
    {2000, kNaN, Outcome::kError, 6},
    {0, 1.0f, Outcome::kQueued, 0, 33, 18},  // a rest: 66,288 Hz
    {5, 1.0f, Outcome::kLate, 5},
    {36, 1.0f, Outcome::kLate, 5},
    {-1, 1.0f, Outcome::kLate, 5},
    {-32768, 1.0f, Outcome::kLate, 5},
    {37, 1.0f, Outcome::kQueued, 0, 33, 32248},
    {100, 0.06f, Outcome::kQueued, 0, 1, 11931},
    {4000, 0.05f, Outcome::kQueued, 0, 1, 298},
    {32767, 1.0f, Outcome::kQueued, 0, 33, 36},
};

TEST_F(ToneGenerator, LengthsDivisorsAndErrorsOfOneCall) {
  for (const ToneCase& c : kToneCases) {
    SCOPED_TRACE("PlayTone(" + std::to_string(c.frequency) + ", " + std::to_string(c.duration) +
                 ")");
    SimMachine local;  // a fresh machine (and program) for each case
    local.streams.output_is_console = false;
    std::int64_t ticks_before_call = -1;
    testing_support::RunOnSim(local, [&] {
      PlayTone(1000, 0.06f);
      PlayTone(1000, 0.06f);
      ticks_before_call = local.tone_clock.ticks_run;
      PlayTone(c.frequency, c.duration);
      tarnwick::WaitForTonesToEnd();
    });
    const std::vector<SoundRun> runs = local.speaker.Runs(local.tone_clock.now());
    const TimerTime t0 = local.tone_clock.start_times.at(0);
    const SoundRun ahead{1193, t0, t0 + 2 * kTick};
    switch (c.outcome) {
      case Outcome::kError:
        EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd::Error(c.error));
        EXPECT_EQ(local.tone_clock.ticks_run, ticks_before_call);  // no wait
        EXPECT_TRUE(runs.empty());
        break;
      case Outcome::kLate:
        EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd::Error(c.error));
        // The wait ran (one tick took the first tone); nothing was queued.
        EXPECT_EQ(local.tone_clock.ticks_run, ticks_before_call + 1);
        EXPECT_EQ(local.speaker.Divisors(), (std::vector<std::uint16_t>{1193}));
        break;
      case Outcome::kStops:
        EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{});
        EXPECT_TRUE(runs.empty());
        EXPECT_TRUE(local.speaker.Divisors().empty());
        break;
      case Outcome::kNothing:
        EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{});
        EXPECT_EQ(runs, (std::vector<SoundRun>{ahead}));
        break;
      case Outcome::kQueued:
        EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{});
        EXPECT_EQ(runs, (std::vector<SoundRun>{
                            ahead, {c.divisor, t0 + 2 * kTick, t0 + (2 + c.ticks) * kTick}}));
        break;
    }
  }
}

TEST_F(ToneGenerator, FiveBeepsJoinIntoOneToneOf165Ticks) {
  std::vector<std::int64_t> returned_at;
  EXPECT_EQ(RunProgram([&] {
              for (int i = 0; i < 5; ++i) {
                PlayTone(2000, 1.0f);
                returned_at.push_back(sim.tone_clock.ticks_run);
              }
              tarnwick::WaitForTonesToEnd();
            }),
            tarnwick::RunEnd{});
  // Each call returns as soon as at most one tone waits and the current one
  // is in its last tick: the third once tick 32 (the first tone's 33rd) has
  // run, and so on; the fifth with the fourth and fifth still to sound.
  EXPECT_EQ(returned_at, (std::vector<std::int64_t>{0, 0, 33, 66, 99}));
  ASSERT_EQ(sim.tone_clock.starts, 1);
  const TimerTime t0 = sim.tone_clock.start_times[0];
  EXPECT_EQ(Heard(), (std::vector<SoundRun>{{596, t0, t0 + 165 * kTick}}));
  EXPECT_EQ(sim.speaker.Divisors(), (std::vector<std::uint16_t>(5, 596)));
  // Idle at the tick the last tone ends: the 166th tick stops the clock.
  EXPECT_EQ(sim.tone_clock.ticks_run, 166);
  EXPECT_FALSE(sim.tone_clock.Running());
  EXPECT_FALSE(tarnwick::ToneClockRunning());
  EXPECT_EQ(sim.speaker.events.back(),
            (machine::SpeakerChange{t0 + 165 * kTick, machine::SpeakerChange::kGateOff, 0}));
}

TEST_F(ToneGenerator, OneTickTonesKeepTheCallerTwoTonesAhead) {
  constexpr int kCalls = 12;
  std::vector<std::int64_t> returned_at;
  RunProgram([&] {
    for (int i = 0; i < kCalls; ++i) {
      PlayTone(static_cast<std::int16_t>(1000 + 100 * i), 0.06f);
      returned_at.push_back(sim.tone_clock.ticks_run);
    }
    // At most two tones and the last tick of a third remain.
    EXPECT_TRUE(tarnwick::ToneClockRunning());
    tarnwick::WaitForTonesToEnd();
    EXPECT_EQ(sim.tone_clock.ticks_run, kCalls + 1);
  });
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(returned_at[i], std::max(0, i - 1)) << "call " << i;
  const TimerTime t0 = sim.tone_clock.start_times[0];
  const std::vector<SoundRun> runs = Heard();
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(runs[i], (SoundRun{static_cast<std::uint16_t>(1193180 / (1000 + 100 * i)),
                                 t0 + i * kTick, t0 + (i + 1) * kTick}));
  }
}

TEST_F(ToneGenerator, ZeroDurationSilencesWhatSoundsAndWhatWaits) {
  RunProgram([&] {
    PlayTone(2000, 1.0f);
    PlayTone(3000, 1.0f);
    for (int i = 0; i < 5; ++i) sim.tone_clock.Tick();
    PlayTone(5, 0.0f);  // the frequency is not looked at
    EXPECT_FALSE(tarnwick::ToneClockRunning());
    EXPECT_FALSE(sim.tone_clock.Running());
    // Nothing more sounds; nothing waits.
    for (int i = 0; i < 40; ++i) sim.tone_clock.Tick();
    tarnwick::WaitForTonesToEnd();
    // With nothing sounding, a zero duration changes nothing heard.
    PlayTone(2000, 0.0f);
  });
  const TimerTime t0 = sim.tone_clock.start_times[0];
  EXPECT_EQ(Heard(), (std::vector<SoundRun>{{596, t0, t0 + 4 * kTick}}));
  EXPECT_EQ(sim.tone_clock.ticks_run, 5);
  EXPECT_EQ(sim.speaker.Divisors(), (std::vector<std::uint16_t>{596}));
}

TEST_F(ToneGenerator, RestHoldsBackTheNextToneAndARestartFollowsIdle) {
  RunProgram([&] {
    PlayTone(0, 1.0f);
    PlayTone(2000, 0.05f);
    tarnwick::WaitForTonesToEnd();
    EXPECT_EQ(sim.tone_clock.ticks_run, 35);
    sim.tone_clock.Advance(1000);  // the caller takes a while
    PlayTone(3000, 0.05f);
    tarnwick::WaitForTonesToEnd();
  });
  ASSERT_EQ(sim.tone_clock.starts, 2);
  const TimerTime t0 = sim.tone_clock.start_times[0];
  const TimerTime t1 = sim.tone_clock.start_times[1];
  EXPECT_EQ(t1, t0 + 34 * kTick + 1000);
  EXPECT_EQ(Heard(), (std::vector<SoundRun>{{18, t0, t0 + 33 * kTick},
                                            {596, t0 + 33 * kTick, t0 + 34 * kTick},
                                            {397, t1, t1 + kTick}}));
  // Every start prepares the square wave and turns the speaker on, silent
  // until the first tick loads a count.
  std::vector<SimSpeaker::Kind> kinds;
  for (const auto& e : sim.speaker.events) kinds.push_back(e.kind);
  using K = SimSpeaker::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::kGateOff,  // InitToneGenerator
                                   K::kPrepare, K::kGateOn, K::kDivisor, K::kDivisor, K::kGateOff,
                                   K::kPrepare, K::kGateOn, K::kDivisor, K::kGateOff,
                                   K::kGateOff}));  // ShutdownToneGenerator
}

TEST_F(ToneGenerator, OneTickIn32GoesToTheSystemClockAcrossStops) {
  RunProgram([&] {
    PlayTone(2000, 1.0f);  // 33 ticks and the one that stops the clock
    tarnwick::WaitForTonesToEnd();
    PlayTone(2000, 1.0f);
    tarnwick::WaitForTonesToEnd();
    PlayTone(2000, 0.05f);
    tarnwick::WaitForTonesToEnd();
  });
  EXPECT_EQ(sim.tone_clock.ticks_run, 34 + 34 + 2);
  // The first tick after the start of the program, then every 32nd.
  EXPECT_EQ(sim.tone_clock.system_ticks, (std::vector<std::int64_t>{1, 33, 65}));
  EXPECT_EQ(sim.tone_clock.acknowledged, 70 - 3);
}

TEST_F(ToneGenerator, EveryLookOfTheWaitTestsForBreak) {
  std::int64_t tests_in_call = 0;
  RunProgram([&] {
    PlayTone(2000, 1.0f);
    PlayTone(2000, 1.0f);
    const std::int64_t before = sound_test::Spy().test_breaks;
    const std::int64_t waits_before = sim.tone_clock.waits;
    PlayTone(2000, 1.0f);
    tests_in_call = sound_test::Spy().test_breaks - before;
    // One test before the first look and one after every sleep.
    EXPECT_EQ(tests_in_call, 1 + (sim.tone_clock.waits - waits_before));
    tarnwick::WaitForTonesToEnd();
  });
  EXPECT_EQ(tests_in_call, 1 + 33);
}

TEST_F(ToneGenerator, BreakInsideTheWaitEndsTheProgramAndSilencesTheSpeaker) {
  int looks = 0;
  std::vector<int> calls_returned;
  sound_test::Spy().on_test_break = [&] {
    if (++looks == 20) tarnwick::BreakAction();
  };
  const tarnwick::RunEnd reason = RunProgram([&] {
    for (int i = 0; i < 5; ++i) {
      PlayTone(2000, 1.0f);
      calls_returned.push_back(i);
    }
  });
  sound_test::Spy().on_test_break = nullptr;
  EXPECT_EQ(reason, tarnwick::RunEnd{tarnwick::EndReason::kBreak});
  // The third call was waiting: two tones queued, none after the break.
  EXPECT_EQ(calls_returned, (std::vector<int>{0, 1}));
  EXPECT_EQ(sim.speaker.Divisors().size(), 1u);  // the second never began
  EXPECT_FALSE(sim.tone_clock.Running());
  EXPECT_FALSE(sim.speaker.SoundingAt(sim.tone_clock.now()));
  EXPECT_EQ(sim.speaker.drains, 1);
  const TimerTime t0 = sim.tone_clock.start_times[0];
  EXPECT_EQ(Heard(), (std::vector<SoundRun>{{596, t0, t0 + 16 * kTick}}));
}

TEST_F(ToneGenerator, ErrorAfterTheWaitQueuesNothing) {
  std::int64_t ticks_at_error = -1;
  sound_test::Spy().on_test_break = [&] { ticks_at_error = sim.tone_clock.ticks_run; };
  EXPECT_EQ(RunProgram([&] {
              PlayTone(2000, 1.0f);
              PlayTone(2000, 1.0f);
              PlayTone(36, 1.0f);
            }),
            tarnwick::RunEnd::Error(tarnwick::kIllegalFunctionCall));
  sound_test::Spy().on_test_break = nullptr;
  EXPECT_EQ(ticks_at_error, 33);  // the wait ran to its end first
  EXPECT_EQ(sim.speaker.Divisors(), (std::vector<std::uint16_t>{596}));
  EXPECT_FALSE(sim.speaker.SoundingAt(sim.tone_clock.now()));
}

TEST_F(ToneGenerator, WaitForTonesToEndReturnsAtTheTickTheLastToneEnds) {
  RunProgram([&] {
    tarnwick::WaitForTonesToEnd();  // nothing queued: no wait at all
    EXPECT_EQ(sim.tone_clock.waits, 0);
    PlayTone(2000, 2.0f);
    tarnwick::WaitForTonesToEnd();
    EXPECT_EQ(sim.tone_clock.ticks_run, 67);
    EXPECT_FALSE(tarnwick::ToneClockRunning());
  });
}

TEST_F(ToneGenerator, ConsoleBeepWaitsForEveryQueuedToneFirst) {
  int bells_while_sounding = -1;
  RunProgram([&] {
    PlayTone(2000, 1.0f);
    PlayTone(3000, 1.0f);
    bells_while_sounding = sim.display.bells;
    tarnwick::Beep();
    EXPECT_EQ(sim.tone_clock.ticks_run, 67);  // both tones sounded out first
    EXPECT_FALSE(tarnwick::ToneClockRunning());
    EXPECT_EQ(sim.display.bells, bells_while_sounding + 1);
  });
}

TEST_F(ToneGenerator, EndOfProgramCutsOffQueuedTones) {
  RunProgram([&] {
    PlayTone(2000, 1.0f);
    PlayTone(3000, 1.0f);
    for (int i = 0; i < 10; ++i) sim.tone_clock.Tick();
  });
  EXPECT_FALSE(sim.tone_clock.Running());
  EXPECT_EQ(sim.speaker.drains, 1);
  const TimerTime t0 = sim.tone_clock.start_times[0];
  EXPECT_EQ(Heard(), (std::vector<SoundRun>{{596, t0, t0 + 9 * kTick}}));
  EXPECT_EQ(sim.speaker.events.back(),
            (machine::SpeakerChange{t0 + 9 * kTick, machine::SpeakerChange::kGateOff, 0}));
}

}  // namespace
