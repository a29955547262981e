#include "machine/windows/console/console_events.h"

#include <atomic>

namespace machine::windows::console_events {
namespace {

// How long a close, log-off or shut-down event holds the system off; the
// system ends the process after 5 s (close) at the latest.
constexpr DWORD kEndWaitMs = 4500;

HANDLE g_break = CreateEventW(nullptr, FALSE, FALSE, nullptr);
HANDLE g_end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
HANDLE g_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
std::atomic<int> g_end_request{0};

BOOL WINAPI OnControl(DWORD event) { return Handle(event) ? TRUE : FALSE; }

}  // namespace

bool Handle(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: SetEvent(g_break); return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_end_request = kEndedOnRequest;
      SetEvent(g_end);
      WaitForSingleObject(g_ended, kEndWaitMs);
      return true;
    default: return false;
  }
}

void Install() { SetConsoleCtrlHandler(OnControl, TRUE); }
void Uninstall() { SetConsoleCtrlHandler(OnControl, FALSE); }
HANDLE BreakEvent() { return g_break; }
HANDLE EndEvent() { return g_end; }
int EndRequest() { return g_end_request.load(); }
void RunEnded() { SetEvent(g_ended); }

}  // namespace machine::windows::console_events
