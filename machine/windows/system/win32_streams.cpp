#include "machine/windows/system/win32_streams.h"

#include <atomic>
#include <thread>

namespace machine::windows {

// The reader's side: the main flow signals `ask` and waits on `done`; the
// reader writes `byte` before it sets `done`, and the main flow reads it
// only after seeing `done` (the events order the two). `quit` is set by the
// stream's end.
struct Win32Streams::PipeRead {
  HANDLE in = nullptr;
  HANDLE ask = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int byte = -1;  // the byte read, or -1 at the pipe's end
  std::atomic<bool> quit{false};

  ~PipeRead() {
    CloseHandle(ask);
    CloseHandle(done);
  }
  void Run() {
    for (;;) {
      WaitForSingleObject(ask, INFINITE);
      if (quit.load()) return;
      unsigned char b = 0;
      DWORD n = 0;
      byte = ReadFile(in, &b, 1, &n, nullptr) && n == 1 ? b : -1;
      SetEvent(done);
    }
  }
};

bool IsConsoleHandle(HANDLE h) {
  DWORD mode = 0;
  return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

Win32Streams::Win32Streams(WaitEnders enders)
    : in_(GetStdHandle(STD_INPUT_HANDLE)),
      out_(GetStdHandle(STD_OUTPUT_HANDLE)),
      input_console_(IsConsoleHandle(in_)),
      output_console_(IsConsoleHandle(out_)),
      input_pipe_(in_ && in_ != INVALID_HANDLE_VALUE && GetFileType(in_) == FILE_TYPE_PIPE),
      enders_(enders) {}

// A reader blocked in its read stays there until the pipe's end or the
// process's; it holds the shared part alive.
Win32Streams::~Win32Streams() {
  if (!pipe_read_) return;
  pipe_read_->quit.store(true);
  SetEvent(pipe_read_->ask);
}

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

bool Win32Streams::ByteRead() {
  return read_asked_ && WaitForSingleObject(pipe_read_->done, 0) == WAIT_OBJECT_0;
}

int Win32Streams::ReadIn() {
  if (input_ended_ || !in_ || in_ == INVALID_HANDLE_VALUE) return -1;
  int byte = -1;
  if (read_asked_) {
    // The reader's byte comes first; it is there or on its way.
    WaitForSingleObject(pipe_read_->done, INFINITE);
    ResetEvent(pipe_read_->done);
    read_asked_ = false;
    byte = pipe_read_->byte;
  } else {
    unsigned char b;
    DWORD n = 0;
    if (ReadFile(in_, &b, 1, &n, nullptr) && n == 1) byte = b;
  }
  if (byte < 0) input_ended_ = true;  // the end of the file, a closed pipe, or a failure
  return byte;
}

bool Win32Streams::InputReady(int timeout_ms) {
  if (input_ended_ || !in_ || in_ == INVALID_HANDLE_VALUE) return true;
  if (!input_pipe_) return true;  // a file or a device never waits
  if (ByteRead()) return true;
  if (!read_asked_) {
    // Wine cannot look into a pipe it took from Unix: the reader finds out.
    DWORD available = 0;
    const bool peeked = PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr);
    if (peeked && available > 0) return true;
    if (!peeked && GetLastError() == ERROR_BROKEN_PIPE) return true;  // ended
    if (peeked && timeout_ms == 0) return false;
    if (!pipe_read_) {
      pipe_read_ = std::make_shared<PipeRead>();
      pipe_read_->in = in_;
      std::thread([read = pipe_read_] { read->Run(); }).detach();
    }
    read_asked_ = true;
    SetEvent(pipe_read_->ask);
  }
  if (timeout_ms == 0) return ByteRead();
  const DWORD ms = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  return WaitUnlessEnded(pipe_read_->done, ms, enders_) == WaitEnd::kReady;
}

}  // namespace machine::windows
