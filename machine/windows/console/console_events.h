// The console's control events. Ctrl+Break (and a Ctrl+C event sent from
// outside) is the break: the keyboard delivers it as the Ctrl+Break key.
// Closing the window, logging off and shutting down are requests to end:
// the run ends at its next break check or wait, and the handler's thread
// holds the system's own end off until the run has given the console back
// (the system allows it a few seconds).
#pragma once
#include <windows.h>

namespace machine::windows::console_events {

// The process's exit code after a request to end.
inline constexpr int kEndedOnRequest = static_cast<int>(0xC000013AL);  // STATUS_CONTROL_C_EXIT

// What the handler does with an event: true when taken. The system calls
// it on a thread of its own; a close, log-off or shut-down returns once the
// run has ended, or after the few seconds the system allows.
bool Handle(DWORD event);

// Installs the handler; the events before it take the system's course.
void Install();
void Uninstall();

// Signalled while a break is waiting to be taken (auto-reset).
HANDLE BreakEvent();
// Signalled from the first request to end on (manual reset).
HANDLE EndEvent();
// 0, or kEndedOnRequest once a request to end came.
int EndRequest();
// The run has given everything back: a waiting close event may let the
// system end the process.
void RunEnded();

}  // namespace machine::windows::console_events
