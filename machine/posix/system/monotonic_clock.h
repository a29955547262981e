// The system's monotonic clock (CLOCK_MONOTONIC), and now on the timer-clock
// timeline laid on it.
#pragma once
#include <cstdint>

#include "machine/native/timeline_clock.h"

namespace machine::posix {

// Nanoseconds from an origin of the clock's own.
std::int64_t MonotonicNs();

inline TimerTime TimerNow() { return NanosecondsToTimerClocks(MonotonicNs()); }

}  // namespace machine::posix
