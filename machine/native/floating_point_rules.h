// The floating-point rules of the main flow, on both native machines and
// every processor they are built for. The faults the rules note (invalid
// operation, division by zero, overflow) are the main thread's own
// exception flags, looked at by the main flow at its break tests: no trap
// and no handler is involved, and every other thread (the tone clock, the
// sound device) keeps the system's default rules and its own flags.
//
// One body per processor family (machine/native/floating_point/):
// - x86 (x86-64, i386): rounding to nearest, ties to even, and the x87's
//   64-bit precision, as the PC's coprocessor computes. On x86-64 only long
//   double is x87 arithmetic; on i386 float and double are too, with every
//   intermediate carried in 64 bits.
// - ARM (arm64, armhf): rounding to nearest, ties to even, in the IEEE
//   formats themselves; there is no wider precision to choose.
// The program's own arithmetic gives the same results under each: the
// counters of the sounds are whole numbers below 2^24 and the duration's
// scaling by 22 is exact in double, so no wider precision changes them.
#pragma once
#include "machine/process.h"

namespace machine::floating_point_rules {

// The faults, as the process reports them.
using Kind = Process::Fault;

// The rules above, no fault noted yet; on the calling thread.
void Set();
// The system's default rules on the calling thread.
void SetDefault();
// The fault raised on the calling thread since the last look, once.
Kind Take();

}  // namespace machine::floating_point_rules
