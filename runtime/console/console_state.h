// The console's state, shared by the files that write through it (the screen
// model's writes, the redirected writer and direct console output) and by
// line input.
#pragma once
#include <cstdint>
#include <string>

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

// Console text bound for a redirected output, gathered over a batch.
struct RedirectedText {
  std::string gathered;
  int open_batches = 0;
  int chars_since_line_end = 0;  // the fit check's column
};

// The console service's state for the run: the main flow's own (no other
// thread writes through the console). StartConsole makes the state and
// the redirected text fresh.
struct Console {
  ConsoleState state;
  RedirectedText redirected;
  // Text memory where the machine has no display at all: a model of its own.
  machine::TextScreen detached;
};

// The one Console; every part of the service reaches it here.
Console& TheConsole();
inline ConsoleState& State() { return TheConsole().state; }
// Text memory of the machine's display, or a model of its own without one.
machine::TextScreen& Screen();
// The rows that scroll end one above the bottom row.
inline int ViewportLast() { return State().rows - 1; }
inline int BottomRow() { return State().rows; }
// The first write after adoption sets the mode or scrolls, as adoption found.
void FirstUse();

}  // namespace tarnwick::console
