// Standard input and output on Windows. A handle is the console when the
// console answers for it (GetConsoleMode); a file, a pipe or NUL is a
// redirected stream, read and written as bytes.
//
// A pipe has no readiness to wait on: while the main flow waits for input
// from one, a reader thread of the stream's own blocks in a one-byte read
// and signals what it got. It reads only when asked, so no byte is taken
// from the pipe ahead of the program but the one a wait was for.
#pragma once
#include <windows.h>

#include <memory>

#include "machine/standard_streams.h"
#include "machine/windows/system/main_flow_wait.h"

namespace machine::windows {

bool IsConsoleHandle(HANDLE h);

class Win32Streams final : public StandardStreams {
 public:
  // A wait for input ends early at a break or a request to end (`enders`).
  explicit Win32Streams(WaitEnders enders = {});
  ~Win32Streams() override;
  Win32Streams(const Win32Streams&) = delete;
  Win32Streams& operator=(const Win32Streams&) = delete;

  bool InputIsConsole() override { return input_console_; }
  bool OutputIsConsole() override { return output_console_; }
  void WriteOut(std::string_view bytes) override;
  int ReadIn() override;
  // A pipe waits; a file or a device is always ready. False also when a
  // break or a request to end came first.
  bool InputReady(int timeout_ms) override;

 private:
  struct PipeRead;  // shared with the reader thread, which may outlive the stream
  bool ByteRead();

  HANDLE in_;
  HANDLE out_;
  bool input_console_;
  bool output_console_;
  bool input_pipe_;
  WaitEnders enders_;
  bool input_ended_ = false;
  // The main flow's own: a one-byte read asked of the reader and not yet
  // taken by ReadIn.
  bool read_asked_ = false;
  std::shared_ptr<PipeRead> pipe_read_;
};

}  // namespace machine::windows
