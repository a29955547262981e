// Direct console output: bytes as the operating system's console writes
// them, past the console's colour and line handling.
#include <algorithm>

#include "machine/display.h"
#include "machine/machine.h"
#include "runtime/console/console_state.h"
#include "runtime/console/redirected_output.h"
#include "runtime/console/text_console.h"
#include "runtime/frame/state/program_state.h"

namespace tarnwick {

using machine::Cell;

void DirectConsoleWrite(std::string_view bytes) {
  console::ConsoleState& s = console::State();
  if (OutputRedirected() || s.stage == console::ConsoleStage::kUnadopted) {
    console::WriteRedirectedNow(bytes);
    return;
  }
  console::FirstUse();
  machine::TextScreen& screen = console::Screen();
  const int bottom = console::BottomRow();
  const auto line_feed = [&] {
    if (s.row < bottom) {
      ++s.row;
    } else {
      screen.ScrollUp(1, bottom, Cell{' ', screen.at(s.row, std::min(s.col, s.cols)).attr});
    }
  };
  for (char ch : bytes) {
    const auto code = static_cast<std::uint8_t>(ch);
    if (code == 13) {
      s.col = 1;
    } else if (code == 10) {
      line_feed();
    } else if (code == 7) {
      PresentScreen();
      if (machine::Display* d = machine::Current().display) d->Bell();
    } else {
      if (s.col > s.cols) {
        s.col = 1;
        line_feed();
      }
      // Direct output keeps the attribute already in the cell.
      screen.Put(s.row, s.col, Cell{code, screen.at(s.row, s.col).attr});
      ++s.col;
    }
  }
  PresentScreen();
}

}  // namespace tarnwick
