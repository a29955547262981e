// Time on both native machines: the system's monotonic clock in nanoseconds
// and, laid on it, the timer-clock timeline (1,193,180 clocks a second) that
// the tone clock and the speaker share. Each system's room reads its clock
// (MonotonicNs: posix_time.cpp, windows_time.cpp); the timeline is here.
#pragma once
#include <cstdint>

#include "machine/tone_clock.h"

namespace machine {

// The system's monotonic clock, nanoseconds from an origin of its own.
// Defined by the system room the program links.
std::int64_t MonotonicNs();

// Nanoseconds from the timeline's origin at which timer clock t begins.
std::int64_t TimerClocksToNanoseconds(TimerTime t);
// The timer clock in progress at `ns` nanoseconds from the timeline's origin.
TimerTime NanosecondsToTimerClocks(std::int64_t ns);

// Now on the timer-clock timeline.
inline TimerTime TimerNow() { return NanosecondsToTimerClocks(MonotonicNs()); }

}  // namespace machine
