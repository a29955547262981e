// The end of a simulated run: Exit throws, so a test sees how the program
// ended and carries on.
#pragma once
#include "machine/process.h"

namespace machine::sim {

struct ProgramExit {
  int code;
};

class SimProcess final : public Process {
 public:
  [[noreturn]] void Exit(int code) override {
    exited = true;
    exit_code = code;
    throw ProgramExit{code};
  }
  bool exited = false;
  int exit_code = -1;
};

}  // namespace machine::sim
