/*
 * Packs the handles that exist into one wait and turns the index that woke it into an answer;
 * `ready` goes first, so it wins when several are signalled.
 */
#include "machine/windows/system/main_flow_wait.h"

namespace machine::windows {

WaitEnd WaitUnlessEnded(HANDLE ready, DWORD ms, const WaitEnders& enders) {
  HANDLE handles[3];
  DWORD count = 0;
  if (ready) handles[count++] = ready;
  // Ahead of the auto-reset break: with both set, the break stays signalled.
  if (enders.end_requested) handles[count++] = enders.end_requested;
  if (enders.break_taken) handles[count++] = enders.break_taken;
  if (count == 0) {
    SleepEx(ms, FALSE);
    return WaitEnd::kTimedOut;
  }
  const DWORD r = WaitForMultipleObjects(count, handles, FALSE, ms);
  if (r == WAIT_TIMEOUT) return WaitEnd::kTimedOut;
  if (ready && r == WAIT_OBJECT_0) return WaitEnd::kReady;
  if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + count) return WaitEnd::kEnded;
  return WaitEnd::kReady;  // a failed wait: let the caller look for itself
}

}  // namespace machine::windows
