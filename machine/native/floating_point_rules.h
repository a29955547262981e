// The floating-point rules of the main flow, on both native machines and
// every processor they are built for. The faults the rules note (invalid
// operation, division by zero, overflow) are the main thread's own
// exception flags, looked at by the main flow at its break tests: no trap
// and no handler is involved, and every other thread (the tone clock, the
// sound device) keeps the system's default rules and its own flags.
//
// One body per processor family (machine/native/floating_point/):
// - x86 (x86-64, i386): rounding to nearest, ties to even, for SSE and the
//   x87, and the x87's 64-bit precision, the PC coprocessor's. float and
//   double are SSE arithmetic on both (i386 is built with SSE2 math), so
//   only long double is x87 arithmetic.
// - ARM (arm64, armhf): rounding to nearest, ties to even, in the IEEE
//   formats themselves; there is no wider precision to choose.
// The program computes in float and double only, and the PC's 80-bit
// precision would change none of its results: the sounds' counters are
// whole numbers below 2^24 and the durations' scaling by 22 is exact in
// double.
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
