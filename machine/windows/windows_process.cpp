#include "machine/windows/windows_process.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "machine/native/floating_point_rules.h"
#include "machine/windows/system/wide_text.h"

namespace machine::windows {
namespace {

// The filter that was in before ours: the system calls the filter on the
// faulting thread, which reaches it only here. Written by the process's
// constructor.
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_next_filter{nullptr};

LONG WINAPI GiveBackOnException(EXCEPTION_POINTERS* info) {
  Console::Get().Close();
  const LPTOP_LEVEL_EXCEPTION_FILTER next = g_next_filter.load();
  return next ? next(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

WindowsProcess::WindowsProcess(Console& console, ConsoleLoop& loop)
    : console_(console), loop_(loop) {
  g_next_filter.store(SetUnhandledExceptionFilter(GiveBackOnException));
}

std::optional<std::string> WindowsProcess::Environment(const std::string& name) {
  const std::wstring wide = Widen(name);
  // Cleared so that an ERROR_ENVVAR_NOT_FOUND left by an earlier call is not taken for this one's.
  SetLastError(NO_ERROR);
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  // n counts the terminating null and got does not: "abc" gives 4 and 3. If the value grew between
  // the calls, got is not below n and the result is empty.
  value.resize(got < n ? got : 0);
  return Narrow(value);
}

void WindowsProcess::SetFloatingPointRules() { floating_point_rules::Set(); }
void WindowsProcess::GiveBackFloatingPoint() { floating_point_rules::SetDefault(); }

Process::Fault WindowsProcess::TakeFault() { return floating_point_rules::Take(); }

void WindowsProcess::TakeFaultHandlers() {
  old_error_mode_ = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  handlers_taken_ = true;
}

void WindowsProcess::GiveBackFaultHandlers() {
  // Without this test a call with nothing taken would set the error mode to 0 instead of the one
  // found.
  if (!handlers_taken_) return;
  handlers_taken_ = false;
  SetErrorMode(old_error_mode_);
}

void WindowsProcess::GiveBackBreakChecking() { console_.GiveBackModes(); }

void WindowsProcess::Pause(int ms) { loop_.Pause(ms); }

int WindowsProcess::EndRequest() { return loop_.EndRequest(); }

void WindowsProcess::ShutDownDevice(void (*shutdown)()) { device_shutdown_.Start(shutdown); }

void WindowsProcess::Exit(int code) {
  console_.Close();
  std::fflush(nullptr);
  device_shutdown_.WaitEnded(kDeviceShutdownLimitMs);
  const int requested = loop_.EndRequest();
  loop_.RunEnded();
  // A window of its own stays until a key is pressed, unless it is closing;
  // closed while it stays, the system ends the process at once, as all is
  // given back.
  if (requested == 0) console_.HoldOwnWindow();
  // No static destructors behind running device threads.
  ExitProcess(static_cast<UINT>(requested != 0 ? requested : code));
}

void WindowsProcess::Terminate() {
  console_.Close();
  loop_.RunEnded();
  ExitProcess(0);
}

}  // namespace machine::windows
