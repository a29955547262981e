// The floating-point rules of the main flow on the host. The faults the
// rules raise (invalid operation, division by zero, overflow) are the
// main thread's own exception flags, looked at by the main flow at its
// break tests: no trap and no signal handler is involved, and every other
// thread (the tone clock, the sound device) keeps the system's default
// rules and its own flags.
#pragma once
#include "machine/process.h"

namespace machine::posix::floating_point_rules {

// The faults, as the process reports them.
using Kind = Process::Fault;

// Rounding to nearest (ties to even), 64-bit x87 precision, no fault
// noted yet; on the calling thread.
void Set();
// The system's default rules on the calling thread.
void SetDefault();
// The fault raised on the calling thread since the last look, once.
Kind Take();

}  // namespace machine::posix::floating_point_rules
