// The process's standard input and output, as the console and line input
// see them when they are redirected away from the terminal.
#pragma once
#include <string_view>

namespace machine {

class StandardStreams {
 public:
  virtual ~StandardStreams() = default;

  // True when the handle is the terminal the program runs on.
  virtual bool InputIsConsole() = 0;
  virtual bool OutputIsConsole() = 0;

  // Writes bytes to standard output as they are; failures are not reported.
  virtual void WriteOut(std::string_view bytes) = 0;
  // One byte of standard input, or -1 at its end.
  virtual int ReadIn() = 0;
  // True when ReadIn would not wait (a byte or the end is there), after
  // waiting up to timeout_ms for it (-1: no limit). The wait ends early,
  // false, where a break or a request to end may have come: the caller
  // tests for them and asks again.
  virtual bool InputReady(int timeout_ms) = 0;
};

}  // namespace machine
