// The main flow's floating-point rules on each processor: its faults noted
// once each, another thread's never; the x87's 64-bit precision for the run
// only; and the launcher's sounds, computed in float and double, the same
// as in the PC's 80-bit arithmetic.
#include "machine/native/floating_point_rules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "launcher/engine_start_sound.h"
#include "machine/sim/sim_machine.h"
#include "runtime/sound/tone_generator.h"
#include "tests/support/sim_program.h"

namespace {

namespace rules = machine::floating_point_rules;
using rules::Kind;

volatile double g_zero = 0.0;
volatile double g_big = DBL_MAX;
volatile double g_result = 0.0;

TEST(FloatingPointRules, EachFaultOfThisThreadIsTakenOnce) {
  struct Case {
    const char* name;
    void (*fault)();
    Kind kind;
  };
  const Case cases[] = {
      {"1 / 0", [] { g_result = 1.0 / g_zero; }, Kind::kDivisionByZero},
      {"0 / 0", [] { g_result = g_zero / g_zero; }, Kind::kInvalidOperation},
      {"max * 2", [] { g_result = g_big * 2.0; }, Kind::kOverflow},
  };
  for (const Case& c : cases) {
    rules::Set();
    c.fault();
    EXPECT_EQ(rules::Take(), c.kind) << c.name;
    EXPECT_EQ(rules::Take(), Kind::kNone) << c.name << ": taken once";
  }
  rules::SetDefault();
}

TEST(FloatingPointRules, AnotherThreadsFaultIsNotTheMainFlows) {
  rules::Set();
  std::thread([] { g_result = 1.0 / g_zero; }).join();
  EXPECT_EQ(rules::Take(), Kind::kNone);
  rules::SetDefault();
}

#if defined(__i386__) || defined(__x86_64__)
constexpr bool kX87 = true;
// The x87 control word's precision field (bits 8-9): 2 is 53 bits, 3 is 64.
std::uint16_t X87Precision() {
  std::uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return static_cast<std::uint16_t>((cw >> 8) & 3);
}
void SetX87Precision(std::uint16_t precision) {
  std::uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  cw = static_cast<std::uint16_t>((cw & ~0x0300) | (precision << 8));
  asm volatile("fldcw %0" : : "m"(cw));
}
#else
constexpr bool kX87 = false;
std::uint16_t X87Precision() { return 0; }
void SetX87Precision(std::uint16_t) {}
#endif

TEST(FloatingPointRules, SixtyFourBitPrecisionForTheRunOnly) {
  if (!kX87) GTEST_SKIP() << "no x87 on this processor: the IEEE formats are the only precision";
#if defined(_WIN32)
  const std::uint16_t system = 2;  // Windows starts a thread at 53 bits
#else
  const std::uint16_t system = 3;  // Linux at 64
#endif
  SetX87Precision(2);
  rules::Set();
  EXPECT_EQ(X87Precision(), 3);
  volatile long double one = 1.0L;
  volatile long double tiny = 1.0L / (1ULL << 63);  // lost at 53 bits
  EXPECT_NE(one + tiny, one);
  rules::SetDefault();
  EXPECT_EQ(X87Precision(), system);
}

using machine::kTimerHz;
using machine::kToneTickClocks;
using SoundRun = machine::sim::SimSpeaker::Run;

// The launcher's sounds as the PC computes them, every step in its 80-bit
// format (long double on x86): the counters, the rounding of the sweep's
// frequency, the duration scaled to ticks. Equal divisors in a row are one
// run, as the speaker hears them.
std::vector<SoundRun> EightyBitSounds(machine::TimerTime t0) {
  std::vector<SoundRun> runs;
  machine::TimerTime t = t0;
  const auto tone = [&](long double frequency, float duration) {
    const long double count = std::nearbyint(22.0L * static_cast<long double>(duration));
    const auto ticks = static_cast<machine::TimerTime>(count + std::floor(count / 2));
    const auto divisor = static_cast<std::uint16_t>(kTimerHz / std::lrint(frequency));
    if (!runs.empty() && runs.back().divisor == divisor) {
      runs.back().to += ticks * kToneTickClocks;
    } else {
      runs.push_back({divisor, t, t + ticks * kToneTickClocks});
    }
    t += ticks * kToneTickClocks;
  };
  // The counters step as the launcher's do, each in 80 bits.
  long double beep = 1;
  while (beep <= 5) {
    tone(2000, 1.0f);
    beep = beep + 1;
  }
  long double base = 100;
  while (base <= 1000) {
    long double f = base;
    const long double top = base + 200;
    while (f <= top) {
      tone(f, 0.06f);
      f = f + 10;
    }
    base = base + 100;
  }
  long double fall = 1;
  while (fall <= 12) {
    long double f = 4000;
    while (f >= 10) {
      tone(f, 0.05f);
      f = f - 200;
    }
    fall = fall + 1;
  }
  return runs;
}

TEST(FloatingPointRules, TheLaunchersSoundsAreThoseOfThePCsEightyBitArithmetic) {
  if (LDBL_MANT_DIG != 64) {
    GTEST_SKIP() << "long double here is not the x87's 80-bit format (" << LDBL_MANT_DIG
                 << "-bit mantissa)";
  }
  machine::sim::SimMachine sim;
  sim.streams.output_is_console = false;
  testing_support::RunOnSim(sim, [] {
    tarnwick::PlayStartBeeps();
    tarnwick::PlayEngineStartEffect();
    tarnwick::WaitForTonesToEnd();
  });
  ASSERT_EQ(sim.tone_clock.starts, 1);
  const std::vector<SoundRun> heard = sim.speaker.Runs(sim.tone_clock.now());
  rules::Set();  // the x87 at 64 bits, also where the system starts it at 53
  const std::vector<SoundRun> pc = EightyBitSounds(sim.tone_clock.start_times.at(0));
  rules::SetDefault();
  ASSERT_EQ(pc.size(), 451u);  // the 5 beeps as one run, then the effect's 450 tones
  EXPECT_EQ(heard, pc);
}

}  // namespace
