// The timer-clock timeline on nanoseconds: each clock begins at the
// nanosecond the conversion gives, and a nanosecond falls in the clock in
// progress, on both sides of the origin and far from it.
#include "machine/native/timeline_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using machine::kTimerHz;
using machine::NanosecondsToTimerClocks;
using machine::TimerClocksToNanoseconds;
using machine::TimerTime;

TEST(TimelineClock, EachClockBeginsAtItsNanosecond) {
  // About 290 years of clocks: t * 1e9 alone would overflow.
  constexpr TimerTime kFar = TimerTime{kTimerHz} * 3600 * 24 * 365 * 290;
  for (const TimerTime t :
       {TimerTime{0}, TimerTime{1}, TimerTime{-1}, TimerTime{kTimerHz - 1}, TimerTime{kTimerHz},
        TimerTime{-kTimerHz - 1}, kFar + 12345, -kFar - 12345}) {
    const std::int64_t ns = TimerClocksToNanoseconds(t);
    EXPECT_EQ(NanosecondsToTimerClocks(ns), t) << t;
    EXPECT_EQ(NanosecondsToTimerClocks(ns - 1), t - 1) << t;
  }
}

TEST(TimelineClock, ASecondIsExactlyTheTimersRate) {
  struct Case {
    std::int64_t ns;
    TimerTime clocks;
  };
  for (const Case c :
       {Case{1'000'000'000, kTimerHz}, Case{-1'000'000'000, -kTimerHz},
        Case{1'000'000'000 - 1, kTimerHz - 1}, Case{838, 0}, Case{839, 1}, Case{-1, -1}}) {
    EXPECT_EQ(NanosecondsToTimerClocks(c.ns), c.clocks) << c.ns;
  }
  EXPECT_EQ(TimerClocksToNanoseconds(1), 839);  // 838.1 ns, rounded up to the clock's start
}

}  // namespace
