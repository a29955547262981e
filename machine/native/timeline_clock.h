// The timer-clock timeline (1,193,180 clocks a second) that the tone clock
// and the speaker share, laid on a system's monotonic clock in nanoseconds.
// Each system's room reads its own clock (monotonic_clock.h there).
#pragma once
#include <cstdint>

#include "machine/tone_clock.h"

namespace machine {

// Nanoseconds from the timeline's origin at which timer clock t begins.
std::int64_t TimerClocksToNanoseconds(TimerTime t);
// The timer clock in progress at `ns` nanoseconds from the timeline's origin.
TimerTime NanosecondsToTimerClocks(std::int64_t ns);

}  // namespace machine
