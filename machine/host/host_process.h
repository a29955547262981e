// The end of the real process: the terminal handed back, then exit.
#pragma once
#include "machine/host/terminal.h"
#include "machine/process.h"

namespace machine::host {

class HostProcess final : public Process {
 public:
  explicit HostProcess(Terminal& terminal) : terminal_(terminal) {}
  [[noreturn]] void Exit(int code) override;

 private:
  Terminal& terminal_;
};

}  // namespace machine::host
