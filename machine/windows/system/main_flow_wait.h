// A wait of the main flow on Windows: for one handle, or for a time, ended
// early by a break the keyboard has taken in or a request to end. The
// console's loop owns and signals both events.
#pragma once
#include <windows.h>

namespace machine::windows {

struct WaitEnders {
  HANDLE break_taken = nullptr;    // auto-reset: set once a break reached the keyboard's hook
  HANDLE end_requested = nullptr;  // manual reset: set from the first request to end on
};

enum class WaitEnd { kReady, kEnded, kTimedOut };

// Waits up to ms (INFINITE: no limit) for `ready` (nullptr: only the time).
// A break taken in before the wait, and not yet met by a wait, ends it at
// once. Without enders (a machine with no loop) it waits for `ready` alone.
WaitEnd WaitUnlessEnded(HANDLE ready, DWORD ms, const WaitEnders& enders);

}  // namespace machine::windows
