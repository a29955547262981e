#include "machine/windows/system/win32_streams.h"

namespace machine::windows {
namespace {

// How often a pipe is looked at while waiting for input.
constexpr DWORD kPipeLookMs = 2;

}  // namespace

bool IsConsoleHandle(HANDLE h) {
  DWORD mode = 0;
  return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

Win32Streams::Win32Streams()
    : in_(GetStdHandle(STD_INPUT_HANDLE)),
      out_(GetStdHandle(STD_OUTPUT_HANDLE)),
      input_console_(IsConsoleHandle(in_)),
      output_console_(IsConsoleHandle(out_)) {}

// A redirected output reports no failure.
void Win32Streams::WriteOut(std::string_view bytes) {
  if (!out_ || out_ == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(out_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0) {
      return;
    }
    bytes.remove_prefix(n);
  }
}

int Win32Streams::ReadIn() {
  if (input_ended_ || !in_ || in_ == INVALID_HANDLE_VALUE) return -1;
  unsigned char byte;
  DWORD n = 0;
  if (ReadFile(in_, &byte, 1, &n, nullptr) && n == 1) return byte;
  input_ended_ = true;  // the end of the file, a closed pipe, or a failure
  return -1;
}

bool Win32Streams::InputReady(int timeout_ms) {
  if (input_ended_ || !in_ || in_ == INVALID_HANDLE_VALUE) return true;
  if (GetFileType(in_) != FILE_TYPE_PIPE) return true;  // a file or a device never waits
  // Nothing here is woken by a break: a wait without limit comes back this
  // often for the caller's break test.
  constexpr int kBreakLookMs = 200;
  if (timeout_ms < 0) timeout_ms = kBreakLookMs;
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr)) return true;  // ended
    if (available > 0) return true;
    if (GetTickCount64() >= until) return false;
    Sleep(kPipeLookMs);
  }
}

}  // namespace machine::windows
