#include "machine/host/system/host_time.h"

#include <time.h>

namespace machine::host {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

std::int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

TimerTime TimerNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<TimerTime>(ts.tv_sec) * kTimerHz +
         static_cast<TimerTime>(ts.tv_nsec) * kTimerHz / kNsPerSecond;
}

std::int64_t TimerToNanoseconds(TimerTime t) {
  // Whole seconds and the clocks left over, so that nothing overflows.
  TimerTime seconds = t / kTimerHz;
  TimerTime rest = t % kTimerHz;
  if (rest < 0) {
    rest += kTimerHz;
    --seconds;
  }
  return seconds * kNsPerSecond + (rest * kNsPerSecond + kTimerHz - 1) / kTimerHz;
}

}  // namespace machine::host
