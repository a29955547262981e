// A display that only holds text memory, for tests.
#pragma once
#include <string>
#include <vector>

#include "machine/display.h"

namespace machine::sim {

class SimDisplay final : public Display {
 public:
  DisplayState Adopt() override { return start_state; }
  void Present() override { ++presents; }
  void Bell() override { ++bells; }
  void Release() override {
    released = true;
    if (log) log->push_back("release display");
  }

  DisplayState start_state{80, 25, 1, 1};
  int presents = 0;
  int bells = 0;
  bool released = false;
  std::vector<std::string>* log = nullptr;  // the machine's event log
};

}  // namespace machine::sim
