/*
 * Turns character codes into cells of the text screen, or into gathered bytes when standard output
 * is redirected, and keeps cursor and attribute in one state object. StartConsole adopts the
 * display, the first write clears or scrolls as adoption found, and StopConsole releases the
 * display. Cells go to text memory and show when PresentScreen runs. Line ends scroll the rows
 * above the bottom row, which stays in place.
 */
#include "runtime/console/text_console.h"

#include <algorithm>
#include <string>

#include "machine/display.h"
#include "machine/machine.h"
#include "runtime/console/console_state.h"
#include "runtime/console/redirected_output.h"
#include "runtime/frame/state/keyboard_events.h"
#include "runtime/frame/state/printer_echo.h"
#include "runtime/frame/state/program_state.h"
#include "runtime/frame/state/run_time_error.h"
#include "runtime/sound/tone_generator.h"

namespace tarnwick {
namespace {

using console::BottomRow;
using console::Console;
using console::ConsoleStage;
using console::ConsoleState;
using console::FirstUse;
using console::Screen;
using console::ViewportLast;
using machine::Cell;

Console g_console;  // the service's one object

machine::Display* TheDisplay() { return machine::Current().display; }

Cell Blank() { return Cell{' ', g_console.state.attr}; }

}  // namespace

namespace console {

Console& TheConsole() { return g_console; }

machine::TextScreen& Screen() {
  machine::Display* d = TheDisplay();
  return d ? d->screen() : g_console.detached;
}

void FirstUse() {
  // The stage lets the rest run once after each StartConsole; before adoption and after release
  // nothing happens, so writers can call this first.
  if (g_console.state.stage != ConsoleStage::kAdopted) return;
  g_console.state.stage = ConsoleStage::kInUse;
  if (g_console.state.set_mode_at_first_use) {
    Screen().FillRows(1, BottomRow(), Cell{' ', 0x07});
  }
  if (g_console.state.scroll_at_first_use) {
    Screen().ScrollUp(1, ViewportLast(), Blank());
  }
}

}  // namespace console

namespace {

// The wrap waits for the next character: on 80 columns the 80th leaves col at 81, and only another
// character moves to the next row. A line end straight after a full row therefore moves down one
// row, not two.
void StoreAtCursor(std::uint8_t code) {
  if (g_console.state.col == g_console.state.cols + 1) EndLineOnScreen();
  Screen().Put(g_console.state.row, g_console.state.col, Cell{code, g_console.state.attr});
  ++g_console.state.col;
}

void WriteChar(std::uint8_t code, bool to_screen) {
  if (g_console.state.redirected && !to_screen) {
    console::PutRedirected(code);
    return;
  }
  ConsoleState& s = g_console.state;
  switch (code) {
    case 7: Beep(); return;
    // At least one space is written, up to column 9, 17 and so on: a tab at column 9 goes to 17.
    // From 78 on 80 columns it ends at 81, the pending wrap.
    case 9: do { StoreAtCursor(' ');
      } while ((s.col - 1) % 8 != 0);
      return;
    case 10:
    case 13: EndLineOnScreen(); return;
    case 11:
      s.row = 1;
      s.col = 1;
      return;
    case 12:
      Screen().FillRows(1, ViewportLast(), Blank());
      s.row = 1;
      s.col = 1;
      return;
    case 28:
      if (s.col >= s.cols) {
        if (s.row < ViewportLast()) {
          ++s.row;
          s.col = 1;
        } else {
          s.col = s.cols;
        }
      } else {
        ++s.col;
      }
      return;
    case 29:
      // From the pending wrap, 81 on 80 columns, cursor left goes to 80. At column 1 it goes to
      // the end of the row above, but not from row 1 or the bottom row.
      if (s.col > s.cols) {
        s.col = s.cols;
      } else if (s.col > 1) {
        --s.col;
      } else if (s.row != 1 && s.row != BottomRow()) {
        --s.row;
        s.col = s.cols;
      }
      return;
    case 30:
      if (s.row != 1 && s.row != BottomRow()) --s.row;
      return;
    case 31:
      if (s.row < ViewportLast()) ++s.row;
      return;
    default:
      StoreAtCursor(code);  // every other code shows its own picture
      return;
  }
}

}  // namespace

void StartConsole() {
  g_console.state = ConsoleState{};
  g_console.state.redirected = OutputRedirected();
  console::ResetRedirectedOutput();
  machine::Display* d = TheDisplay();
  machine::DisplayState state;
  if (d) state = d->Adopt();
  const bool width_ok = state.cols == 80 || state.cols == 40;
  const bool rows_ok = state.rows == 25 || state.rows == 43 || state.rows == 50;
  // A width that fits is kept even when the rows do not: 40 by 60 becomes 40 by 25, and 100 by 25
  // becomes 80 by 25.
  if (!width_ok || !rows_ok) {
    g_console.state.cols = width_ok ? state.cols : 80;
    g_console.state.rows = 25;
    g_console.state.set_mode_at_first_use = true;
  } else {
    g_console.state.cols = state.cols;
    g_console.state.rows = state.rows;
    if (state.cursor_row >= 1 && state.cursor_col >= 1) {
      g_console.state.row = std::min(state.cursor_row, g_console.state.rows);
      g_console.state.col = std::min(state.cursor_col, g_console.state.cols);
      // With 25 rows, a cursor found on row 25 starts on row 24, and the scroll at first use
      // empties that row for it.
      if (g_console.state.row == g_console.state.rows) {
        g_console.state.row = g_console.state.rows - 1;
        g_console.state.scroll_at_first_use = true;
      }
    }
  }
  if (Screen().cols() != g_console.state.cols || Screen().rows() != g_console.state.rows) {
    Screen().Reset(g_console.state.cols, g_console.state.rows);
  }
  Screen().SetCursorVisible(false);
  g_console.state.stage = ConsoleStage::kAdopted;
}

void StopConsole() {
  if (g_console.state.stage == ConsoleStage::kUnadopted ||
      g_console.state.stage == ConsoleStage::kReleased) {
    return;
  }
  // What printer echo wrote is printed at the end at the latest; a fault
  // is reported while the console can still show it.
  SubmitPrinterJob();
  // Set only after the printer job, so if that unwinds, a later call still gets past the check
  // above and releases the display.
  g_console.state.stage = ConsoleStage::kReleased;
  machine::TextScreen& screen = Screen();
  screen.SetCursor(g_console.state.row, std::min(g_console.state.col, g_console.state.cols));
  screen.SetCursorVisible(true);
  if (machine::Display* d = TheDisplay()) d->Release();
}

void ClearScreen() {
  FirstUse();
  Screen().FillRows(1, ViewportLast(), Blank());
  Screen().FillRows(BottomRow(), BottomRow(), Blank());
  g_console.state.row = 1;
  g_console.state.col = 1;
  PresentScreen();
}

void SetTextColour(TextColour foreground) {
  FirstUse();
  if (foreground < 0 || foreground > 31) RaiseError(kIllegalFunctionCall);
  // Foregrounds 16 to 31 are 0 to 15 with the top bit set: 20 on background 1 gives 16 + 4 + 128 =
  // 148. A background above 7 would run into that bit.
  g_console.state.attr = static_cast<std::uint8_t>(g_console.state.background * 16 +
                                                   foreground % 16 + (foreground >= 16 ? 128 : 0));
}

namespace {

// Printer echo's copy of console text: the characters as written, a line
// end as CR LF.
void CopyToPrinter(std::string_view text) {
  std::string copy;
  copy.reserve(text.size());
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      copy += "\r\n";
    } else {
      copy += c;
    }
  }
  EchoToPrinter(copy);
}

}  // namespace

void WriteText(std::string_view text) {
  OutputBatch batch;
  FirstUse();
  for (char c : text) WriteChar(static_cast<std::uint8_t>(c), false);
  if (PrinterEchoOn()) CopyToPrinter(text);
}

void WriteTextOnScreen(std::string_view text) {
  FirstUse();
  for (char c : text) WriteChar(static_cast<std::uint8_t>(c), true);
}

void EndLine() {
  FirstUse();
  {
    OutputBatch batch;
    if (g_console.state.redirected) {
      console::PutRedirected(13);
    } else {
      EndLineOnScreen();
    }
  }
  if (PrinterEchoOn()) EchoToPrinter("\r\n");
}

void EndLineOnScreen() {
  FirstUse();
  g_console.state.col = 1;
  // A line end on the bottom row scrolls the rows above it: on 25 rows, row 25 becomes 24, which
  // then scrolls.
  if (g_console.state.row == BottomRow()) g_console.state.row = ViewportLast();
  if (g_console.state.row < ViewportLast()) {
    ++g_console.state.row;
  } else {
    Screen().ScrollUp(1, ViewportLast(), Blank());
  }
}

void PrintLine(std::string_view text) {
  OutputBatch batch;
  FirstUse();
  const int column = g_console.state.redirected ? console::RedirectedColumn() : g_console.state.col;
  // At column 70 of 80 there is room for 11 characters; a twelfth moves the whole text to a new
  // line. Text at column 1 stays there however long, as a new line would give no more room.
  const int room = g_console.state.cols - column + 1;
  if (column != 1 && static_cast<int>(text.size()) > room) EndLine();
  WriteText(text);
  EndLine();
  PresentScreen();
}

void Beep() {
  FirstUse();
  PresentScreen();
  WaitForTonesToEnd();
  if (machine::Display* d = TheDisplay()) d->Bell();
}

void PresentScreen() {
  machine::Display* d = TheDisplay();
  if (!d) return;
  d->screen().SetCursor(g_console.state.row, std::min(g_console.state.col, g_console.state.cols));
  d->Present();
}

int CursorRow() { return g_console.state.row; }
int CursorCol() { return g_console.state.col; }
void SetCursorPosition(int row, int col) {
  g_console.state.row = row;
  g_console.state.col = col;
}
void ShowCursor(machine::CursorShape shape) {
  Screen().SetCursorShape(shape);
  Screen().SetCursorVisible(true);
  PresentScreen();
}
// The change shows with the next PresentScreen, while ShowCursor presents by itself.
void HideCursor() { Screen().SetCursorVisible(false); }
int ScreenCols() { return g_console.state.cols; }
int ScreenRows() { return g_console.state.rows; }

}  // namespace tarnwick
