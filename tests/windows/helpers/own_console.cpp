// Starts a program as Explorer does, in a new console of its own (its
// buffer 120x30 asked for, as Windows 10 gives), its standard input from a
// file, and reports on that console once the program holds it after its run:
//   own_console REPORT PROGRAM INPUT GAME_FILE [cmd]
// With "cmd" the program runs under cmd /c in that console, which is then
// shared, as from a command prompt. The program is attached to only once
// GAME_FILE holds snowy.pcx, long after it looked at its console's
// processes. The report: "held <in mode> <window> <buffer> running" when
// the input mode shows the hold, or "ended without holding" and the same
// line with "ended"; then, after a key event is written, "after <window>
// <buffer>" and "exit <code>".
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HANDLE Open(const wchar_t* device) {
  return CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// "<window cols>x<rows> buffer <cols>x<rows>"
std::string Window(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out, &info);
  return std::to_string(info.srWindow.Right - info.srWindow.Left + 1) + "x" +
         std::to_string(info.srWindow.Bottom - info.srWindow.Top + 1) + " buffer " +
         std::to_string(info.dwSize.X) + "x" + std::to_string(info.dwSize.Y);
}

bool Written(const wchar_t* path) {
  const HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char first[9] = {};
  DWORD got = 0;
  SetFilePointer(h, 994440, nullptr, FILE_BEGIN);  // the first picture name
  const bool read = ReadFile(h, first, sizeof first, &got, nullptr) && got == sizeof first;
  CloseHandle(h);
  return read && std::string(first, 5) == "snowy";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5 && argc != 6) return 2;
  const bool under_cmd = argc == 6 && std::wstring(argv[5]) == L"cmd";
  std::FILE* report = _wfopen(argv[1], L"wb");
  if (!report) return 2;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE input =
      CreateFileW(argv[3], GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USECOUNTCHARS | STARTF_USESIZE | STARTF_USESTDHANDLES;
  startup.dwXCountChars = 120;
  startup.dwYCountChars = 30;
  startup.dwXSize = 1000;  // pixels
  startup.dwYSize = 600;
  startup.hStdInput = input;
  std::wstring command = L"\"" + std::wstring(argv[2]) + L"\"";
  if (under_cmd) command = L"cmd /c " + command;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(report, "cannot start %lu\n", GetLastError());
    return 1;
  }
  FreeConsole();
  while (!Written(argv[4])) {
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
      std::fprintf(report, "ended before writing\n");
      return 1;
    }
  }
  while (!AttachConsole(process.dwProcessId)) {
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
      std::fprintf(report, "ended before attaching\n");
      return 1;
    }
  }
  const HANDLE in = Open(L"CONIN$");
  const HANDLE out = Open(L"CONOUT$");
  // The hold reads key events raw (no processed, line or echo input) and
  // asks for no window-size events, as the run does.
  constexpr DWORD kNotInHold =
      ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT;
  DWORD mode = 0;
  for (;;) {
    GetConsoleMode(in, &mode);
    if ((mode & kNotInHold) == 0) break;
    if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) {
      std::fprintf(report, "ended without holding\n");
      break;
    }
  }
  const std::string held = Window(out);
  const bool running = WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
  std::fprintf(report, "held %lx %s %s\n", mode, held.c_str(), running ? "running" : "ended");
  std::fflush(report);
  INPUT_RECORD key{};
  key.EventType = KEY_EVENT;
  key.Event.KeyEvent.bKeyDown = TRUE;
  key.Event.KeyEvent.wRepeatCount = 1;
  key.Event.KeyEvent.wVirtualKeyCode = 'X';
  key.Event.KeyEvent.uChar.UnicodeChar = L'x';
  DWORD written = 0;
  WriteConsoleInputW(in, &key, 1, &written);
  WaitForSingleObject(process.hProcess, INFINITE);
  const std::string after = Window(out);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::fprintf(report, "after %s\nexit %lu\n", after.c_str(), code);
  std::fclose(report);
  return 0;
}
