// The floating-point rules of the main flow on Windows: the main thread's
// own exception flags, looked at by the main flow at its break tests (no
// trap, no exception handler); other threads keep the system's defaults.
#pragma once
#include "machine/process.h"

namespace machine::windows::floating_point_rules {

// The faults, as the process reports them.
using Kind = Process::Fault;

// Rounding to nearest (ties to even), 64-bit x87 precision, flags clear;
// on the calling thread.
void Set();
// The system's default rules on the calling thread (53-bit x87 precision,
// as Windows starts a thread).
void SetDefault();
// The fault raised on the calling thread since the last look, once.
Kind Take();

}  // namespace machine::windows::floating_point_rules
