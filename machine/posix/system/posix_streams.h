// Standard input and output on POSIX descriptors 0 and 1.
#pragma once
#include "machine/posix/system/flow_wake.h"
#include "machine/standard_streams.h"

namespace machine::posix {

class PosixStreams final : public StandardStreams {
 public:
  // terminal_fd: the controlling terminal, -1 when there is none. A wait
  // for input ends early at each raise of wake (nullptr: none).
  PosixStreams(int terminal_fd, FlowWake* wake) : terminal_fd_(terminal_fd), wake_(wake) {}

  bool InputIsConsole() override { return IsConsole(0); }
  bool OutputIsConsole() override { return IsConsole(1); }
  void WriteOut(std::string_view bytes) override;
  int ReadIn() override;
  bool InputReady(int timeout_ms) override;

 private:
  bool IsConsole(int fd) const;
  int terminal_fd_;
  FlowWake* wake_;
};

}  // namespace machine::posix
