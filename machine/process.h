// The end of the process.
#pragma once

namespace machine {

class Process {
 public:
  virtual ~Process() = default;
  // Returns to the operating system with the exit code.
  [[noreturn]] virtual void Exit(int code) = 0;
};

}  // namespace machine
