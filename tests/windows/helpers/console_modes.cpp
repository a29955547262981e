// Runs a program in this console and writes the console's input and output
// modes, code pages and buffer size before and after it to a file:
//   console_modes REPORT PROGRAM   "before <in> <out> <cp> <output cp> <size>",
//                                  the same "after", then "exit <code>".
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void PrintModes(std::FILE* report, const char* when) {
  const HANDLE in =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE out =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD in_mode = 0, out_mode = 0;
  GetConsoleMode(in, &in_mode);
  GetConsoleMode(out, &out_mode);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out, &info);
  std::fprintf(report, "%s %lx %lx %u %u %dx%d\n", when, in_mode, out_mode, GetConsoleCP(),
               GetConsoleOutputCP(), info.dwSize.X, info.dwSize.Y);
  std::fflush(report);
  CloseHandle(in);
  CloseHandle(out);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  std::FILE* report = _wfopen(argv[1], L"w");
  if (!report) return 2;
  PrintModes(report, "before");
  std::wstring command = L"\"" + std::wstring(argv[2]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(report, "cannot start %lu\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  PrintModes(report, "after");
  std::fprintf(report, "exit %lu\n", code);
  std::fclose(report);
  return 0;
}
