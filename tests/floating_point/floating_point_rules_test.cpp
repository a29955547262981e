// The main flow's floating-point rules on each processor: its faults noted
// once each, another thread's never; the x87's 64-bit precision for the run
// only; and, where float and double are x87 arithmetic (i386), the sounds
// the program computes the same at 64 bits as at double's 53.
#include "machine/native/floating_point_rules.h"

#include <gtest/gtest.h>

#include <cfloat>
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

// The start beeps and the engine-start effect on the simulated machine at
// the given x87 precision: the timer divisor and tick span of every tone.
std::vector<machine::sim::SimSpeaker::Run> LauncherSoundsAt(std::uint16_t precision) {
  machine::sim::SimMachine sim;
  sim.streams.output_is_console = false;
  testing_support::RunOnSim(sim, [&] {
    rules::Set();
    SetX87Precision(precision);
    tarnwick::PlayStartBeeps();
    tarnwick::PlayEngineStartEffect();
    tarnwick::WaitForTonesToEnd();
    rules::SetDefault();
  });
  return sim.speaker.Runs(sim.tone_clock.now());
}

TEST(FloatingPointRules, TheSoundsAreTheSameAtSixtyFourBitsAsAtFiftyThree) {
  if (FLT_EVAL_METHOD != 2) {
    GTEST_SKIP() << "float and double are not x87 arithmetic here (FLT_EVAL_METHOD "
                 << FLT_EVAL_METHOD << "): no precision to compare";
  }
  const auto pc = LauncherSoundsAt(3);
  ASSERT_EQ(pc.size(), 455u);  // 5 beeps, 450 tones of the effect
  EXPECT_EQ(pc, LauncherSoundsAt(2));
}

}  // namespace
