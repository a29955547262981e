// Floating-point faults of the main flow on x86-64 Linux. The rules unmask
// invalid operation, division by zero and overflow; the SIGFPE that one of
// them raises in the program's own code on the main thread is noted and
// the faulting operation let through with the fault masked (its default
// result), so the main flow reports it at its next look, outside the
// handler. A fault on another thread, or inside a library, is masked
// there for good and not reported: those keep the system's default rules.
// Any other SIGFPE (an integer division by zero) is a crash.
#pragma once

namespace machine::host::floating_point_traps {

enum class Kind { kNone, kInvalidOperation, kDivisionByZero, kOverflow };

// The rules on the calling thread, which becomes the main thread.
void SetRules();
// The system's default rules on the calling thread.
void SetDefaultRules();
// Installs / removes the SIGFPE handler.
void Install();
void Remove();
// The fault noted since the last call, once.
Kind Take();

}  // namespace machine::host::floating_point_traps
