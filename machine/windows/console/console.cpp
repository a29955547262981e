#include "machine/windows/console/console.h"

#include "machine/windows/system/wide_text.h"
#include "machine/windows/system/win32_streams.h"

namespace machine::windows {
namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
constexpr DWORD ENABLE_VIRTUAL_TERMINAL_PROCESSING = 0x0004;
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
constexpr DWORD ENABLE_VIRTUAL_TERMINAL_INPUT = 0x0200;
#endif

HANDLE ConsoleHandle(DWORD standard, const wchar_t* device) {
  const HANDLE h = GetStdHandle(standard);
  if (IsConsoleHandle(h)) return h;
  const HANDLE opened =
      CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  return IsConsoleHandle(opened) ? opened : nullptr;
}

// Wine's console passes VT sequences on to its terminal but also counts
// their bytes as cells of its screen buffer, breaking lines inside them at
// the buffer's width.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

// A buffer as wide as the console takes: Wine's count never reaches its end.
void Console::WidenWineBuffer() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_, &info)) return;
  const COORD wide{kWineBufferWidth, info.dwSize.Y};
  if (SetConsoleScreenBufferSize(out_, wide)) {
    buffer_size_ = info.dwSize;
    buffer_widened_ = true;
  }
}

Console& Console::Get() {
  static auto* console = new Console;  // never destroyed: the end may run late
  return *console;
}

bool Console::Open() {
  in_ = ConsoleHandle(STD_INPUT_HANDLE, L"CONIN$");
  out_ = ConsoleHandle(STD_OUTPUT_HANDLE, L"CONOUT$");
  if (!in_ || !out_) return false;
  if (!GetConsoleMode(in_, &in_mode_) || !GetConsoleMode(out_, &out_mode_)) return false;
  in_code_page_ = GetConsoleCP();
  out_code_page_ = GetConsoleOutputCP();

  const DWORD out_mode = out_mode_ | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                         ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (!SetConsoleMode(out_, out_mode)) return false;  // no VT: an older console
  // Keys as events: no line editing, echo or Ctrl+C processing, window
  // sizes reported; Quick Edit stays as the user has it.
  const DWORD in_mode =
      (in_mode_ & ENABLE_QUICK_EDIT_MODE) | ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT;
  SetConsoleMode(in_, in_mode & ~ENABLE_VIRTUAL_TERMINAL_INPUT);
  SetConsoleCP(CP_UTF8);
  SetConsoleOutputCP(CP_UTF8);
  modes_taken_ = true;
  if (UnderWine()) WidenWineBuffer();

  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out_, &info)) {
    start_row_ = info.dwCursorPosition.Y - info.srWindow.Top + 1;
    start_col_ = info.dwCursorPosition.X - info.srWindow.Left + 1;
  }
  open_ = true;
  return true;
}

void Console::Write(std::string_view utf8) {
  if (!open_ || utf8.empty()) return;
  const std::wstring wide = Widen(utf8);
  const std::lock_guard<std::mutex> hold(lock_);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD n = 0;
    if (!WriteConsoleW(out_, wide.data() + done, static_cast<DWORD>(wide.size() - done), &n,
                       nullptr) ||
        n == 0) {
      return;
    }
    done += n;
  }
}

bool Console::Size(int& rows, int& cols) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!open_ || !GetConsoleScreenBufferInfo(out_, &info)) return false;
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  cols = info.srWindow.Right - info.srWindow.Left + 1;
  return rows > 0 && cols > 0;
}

void Console::SetExitSequence(std::string sequence) {
  const std::lock_guard<std::mutex> hold(lock_);
  exit_sequence_ = std::move(sequence);
}

void Console::GiveBackModes() {
  if (!modes_taken_) return;
  modes_taken_ = false;
  if (buffer_widened_) SetConsoleScreenBufferSize(out_, buffer_size_);
  buffer_widened_ = false;
  SetConsoleMode(in_, in_mode_);
  SetConsoleMode(out_, out_mode_);
  SetConsoleCP(in_code_page_);
  SetConsoleOutputCP(out_code_page_);
}

void Console::Close() {
  if (closed_.exchange(true)) return;
  if (before_close_) before_close_();
  std::string sequence;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    sequence.swap(exit_sequence_);
  }
  Write(sequence);
  GiveBackModes();
}

}  // namespace machine::windows
