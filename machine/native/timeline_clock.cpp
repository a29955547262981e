#include "machine/native/timeline_clock.h"

namespace machine {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

std::int64_t TimerClocksToNanoseconds(TimerTime t) {
  // Whole seconds and the clocks left over, so that nothing overflows.
  TimerTime seconds = t / kTimerHz;
  TimerTime rest = t % kTimerHz;
  if (rest < 0) {
    rest += kTimerHz;
    --seconds;
  }
  return seconds * kNsPerSecond + (rest * kNsPerSecond + kTimerHz - 1) / kTimerHz;
}

TimerTime NanosecondsToTimerClocks(std::int64_t ns) {
  std::int64_t seconds = ns / kNsPerSecond;
  std::int64_t rest = ns % kNsPerSecond;
  if (rest < 0) {
    rest += kNsPerSecond;
    --seconds;
  }
  return seconds * kTimerHz + rest * kTimerHz / kNsPerSecond;
}

}  // namespace machine
