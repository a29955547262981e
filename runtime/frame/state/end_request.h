// Requests from outside the program (a terminating signal on the host) and
// faults of the main flow's arithmetic, taken by the main flow at its break
// tests and waits, never inside a signal handler.
#pragma once

namespace tarnwick {

// A request to end: the run ends through the end sequence, with no report
// and no key-press wait, and the process then ends as the request asked.
// Does nothing while a file is open (a patch is never left half done) and
// once the end has begun.
void CheckEndRequest();
// True when a request to end has come (the key-press wait gives way to it).
bool EndRequested();

// A floating-point fault since the last look becomes its run-time error:
// invalid operation and overflow 6, division by zero 11.
void CheckArithmeticFaults();

}  // namespace tarnwick
