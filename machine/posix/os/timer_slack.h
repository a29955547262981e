// The calling thread's timer slack: how late the system may end its sleeps
// to gather wake-ups. Threads it starts later inherit it.
#pragma once

namespace machine::posix::os {

// The smallest slack the system allows; nothing where it has no such
// setting.
void UseSmallestTimerSlack();

}  // namespace machine::posix::os
