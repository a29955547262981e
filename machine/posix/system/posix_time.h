// The host's clocks: CLOCK_MONOTONIC in nanoseconds and on the timer-clock
// timeline (1,193,180 clocks a second) that the tone clock and the speaker
// share.
#pragma once
#include <cstdint>

#include "machine/tone_clock.h"

namespace machine::posix {

std::int64_t MonotonicNs();
// Now on the timer-clock timeline.
TimerTime TimerNow();
// The CLOCK_MONOTONIC time, in nanoseconds, at which timer clock t begins.
std::int64_t TimerToNanoseconds(TimerTime t);

}  // namespace machine::posix
