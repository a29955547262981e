// Real-time scheduling for the calling thread.
#pragma once

namespace machine::posix::os {

// The calling thread runs first-in first-out at this real-time priority,
// ahead of every normally scheduled thread; false where the system or the
// user's limits refuse it (the thread keeps its normal priority).
bool MakeThisThreadRealTime(int priority);

}  // namespace machine::posix::os
