#include "machine/posix/system/posix_time.h"

#include <time.h>

#include "machine/native/tone_clock_schedule.h"

namespace machine::posix {

std::int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

TimerTime TimerNow() { return NanosecondsToTimerClocks(MonotonicNs()); }

std::int64_t TimerToNanoseconds(TimerTime t) { return TimerClocksToNanoseconds(t); }

}  // namespace machine::posix
