// A display that only holds text memory, for tests.
#pragma once
#include "machine/display.h"

namespace machine::sim {

class SimDisplay final : public Display {
 public:
  DisplayState Adopt() override { return start_state; }
  void Present() override { ++presents; }
  void Bell() override { ++bells; }
  void Release() override { released = true; }

  DisplayState start_state{80, 25, 1, 1};
  int presents = 0;
  int bells = 0;
  bool released = false;
};

}  // namespace machine::sim
