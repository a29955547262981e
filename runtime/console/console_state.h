// The console's state, shared by the files that write through it (the screen
// model's writes, the redirected writer and direct console output) and by
// line input.
#pragma once
#include <cstdint>

#include "machine/pc/text_screen.h"

namespace tarnwick::console {

enum class ConsoleStage { kUnadopted, kAdopted, kInUse, kReleased };

struct ConsoleState {
  ConsoleStage stage = ConsoleStage::kUnadopted;
  int cols = 80;
  int rows = 25;
  int row = 1;
  int col = 1;  // cols + 1: the pending wrap
  int background = 0;
  std::uint8_t attr = 0x07;
  bool set_mode_at_first_use = false;
  bool scroll_at_first_use = false;
  bool redirected = false;
  // The last byte line input read from redirected input was CR: an LF right
  // after it ends the same line.
  bool input_after_cr = false;
};

ConsoleState& State();
// Text memory of the machine's display, or a model of its own without one.
machine::TextScreen& Screen();
// The rows that scroll end one above the bottom row.
inline int ViewportLast() { return State().rows - 1; }
inline int BottomRow() { return State().rows; }
// The first write after adoption sets the mode or scrolls, as adoption found.
void FirstUse();

}  // namespace tarnwick::console
