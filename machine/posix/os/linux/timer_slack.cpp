#include "machine/posix/os/timer_slack.h"

#include <sys/prctl.h>

namespace machine::posix::os {

// 1 ns; 0 would mean the default of 50 µs.
void UseSmallestTimerSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

}  // namespace machine::posix::os
