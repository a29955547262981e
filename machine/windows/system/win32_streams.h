// Standard input and output on Windows. A handle is the console when the
// console answers for it (GetConsoleMode); a file, a pipe or NUL is a
// redirected stream, read and written as bytes.
#pragma once
#include <windows.h>

#include "machine/standard_streams.h"

namespace machine::windows {

bool IsConsoleHandle(HANDLE h);

class Win32Streams final : public StandardStreams {
 public:
  Win32Streams();

  bool InputIsConsole() override { return input_console_; }
  bool OutputIsConsole() override { return output_console_; }
  void WriteOut(std::string_view bytes) override;
  int ReadIn() override;
  bool InputReady(int timeout_ms) override;

 private:
  HANDLE in_;
  HANDLE out_;
  bool input_console_;
  bool output_console_;
  bool input_ended_ = false;
};

}  // namespace machine::windows
