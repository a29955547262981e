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

// The console is the program's own: its window is shown and no other
// process is attached (Explorer, or `start`, made it for this one). Wine's
// console on a Unix terminal has a hidden window; a console made hidden has
// nobody to press a key.
bool OwnConsole() {
  DWORD processes[2];
  const HWND window = GetConsoleWindow();
  return GetConsoleProcessList(processes, 2) == 1 && window && IsWindowVisible(window);
}

// Keys that alone are no key press: the shifts and locks.
bool IsModifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: return false;
  }
}

}  // namespace

// The window 80x25 (or the largest the screen allows), its buffer as wide,
// as high as it was.
void Console::SizeOwnWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_, &info)) return;
  const COORD largest = GetLargestConsoleWindowSize(out_);
  const SHORT cols = largest.X > 0 && largest.X < 80 ? largest.X : 80;
  const SHORT rows = largest.Y > 0 && largest.Y < 25 ? largest.Y : 25;
  own_buffer_size_ = info.dwSize;
  own_window_rect_ = info.srWindow;
  own_window_sized_ = true;
  // The window first shrinks inside the buffer, then the buffer to its
  // width, then the window takes its size at the buffer's top.
  const SHORT height = info.srWindow.Bottom - info.srWindow.Top + 1;
  const SMALL_RECT inside{0, 0, static_cast<SHORT>(cols - 1),
                          static_cast<SHORT>((height < rows ? height : rows) - 1)};
  SetConsoleWindowInfo(out_, TRUE, &inside);
  const COORD buffer{cols, info.dwSize.Y > rows ? info.dwSize.Y : rows};
  SetConsoleScreenBufferSize(out_, buffer);
  const SMALL_RECT window{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
  SetConsoleWindowInfo(out_, TRUE, &window);
}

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
  own_window_ = OwnConsole();
  if (own_window_) SizeOwnWindow();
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

void Console::HoldOwnWindow() {
  if (!open_ || !own_window_) return;
  // Keys typed before are dropped, then every key comes as an event, Ctrl+C
  // included; a key typed once the mode shows is read.
  FlushConsoleInputBuffer(in_);
  SetConsoleMode(in_, (in_mode_ & ENABLE_QUICK_EDIT_MODE) | ENABLE_EXTENDED_FLAGS);
  for (bool pressed = false; !pressed;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(in_, &record, 1, &got)) break;
    pressed = got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
              !IsModifier(record.Event.KeyEvent.wVirtualKeyCode);
  }
  SetConsoleMode(in_, in_mode_);
  if (own_window_sized_) {
    SetConsoleScreenBufferSize(out_, own_buffer_size_);
    SetConsoleWindowInfo(out_, TRUE, &own_window_rect_);
  }
}

}  // namespace machine::windows
