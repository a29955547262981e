// The floating-point rules on Windows: the main flow's faults noted once
// each, another thread's never, and the x87's 64-bit precision for the run
// given back to the system's 53 bits.
#include "machine/windows/system/floating_point_rules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <thread>

namespace {

namespace rules = machine::windows::floating_point_rules;
using rules::Kind;

volatile double g_zero = 0.0;
volatile double g_big = DBL_MAX;
volatile double g_result = 0.0;

TEST(WindowsFloatingPoint, EachFaultOfThisThreadIsTakenOnce) {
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

TEST(WindowsFloatingPoint, AnotherThreadsFaultIsNotTheMainFlows) {
  rules::Set();
  std::thread([] { g_result = 1.0 / g_zero; }).join();
  EXPECT_EQ(rules::Take(), Kind::kNone);
  rules::SetDefault();
}

TEST(WindowsFloatingPoint, SixtyFourBitPrecisionForTheRunOnly) {
  volatile long double one = 1.0L;
  volatile long double tiny = LDBL_EPSILON;  // 2^-63: lost at 53 bits
  rules::Set();
  EXPECT_NE(one + tiny, one);
  rules::SetDefault();
  EXPECT_EQ(one + tiny, one);
}

}  // namespace
