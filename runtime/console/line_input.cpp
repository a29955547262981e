#include "runtime/console/line_input.h"

#include <optional>

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/standard_streams.h"
#include "runtime/console/console_state.h"
#include "runtime/console/line_editor.h"
#include "runtime/console/line_item.h"
#include "runtime/console/redirected_output.h"
#include "runtime/console/text_console.h"
#include "runtime/frame/state/break_check.h"
#include "runtime/frame/state/keyboard_events.h"
#include "runtime/frame/state/message_table.h"
#include "runtime/frame/state/printer_echo.h"
#include "runtime/frame/state/program_state.h"
#include "runtime/frame/state/run_time_error.h"

namespace tarnwick {
namespace {

// The waits for a key and for redirected input have no limit: each ends
// when a key, a break or a request to end may have come.
constexpr int kNoLimit = -1;

machine::CursorShape ShapeFor(const LineEditor& editor) {
  return editor.insert_mode() ? machine::CursorShape::kHalfBlock : machine::CursorShape::kUnderline;
}

// The cursor shown while a key or a byte is waited for, hidden again
// however the wait ends.
class WaitCursor {
 public:
  explicit WaitCursor(const LineEditor& editor) { ShowCursor(ShapeFor(editor)); }
  ~WaitCursor() { HideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The line while it is edited. A failure or a break unwinding through here
// gives it up: the keys taken for it and not yet shown are dropped and the
// console's cursor goes after the line as shown, so what is written next
// follows the whole line. Nothing of it reaches a redirected output, and
// the keys still in the key buffer stay there for the end.
class LineInProgress {
 public:
  explicit LineInProgress(bool echo) : editor_(echo) {}
  ~LineInProgress() {
    if (!accepted_) editor_.Abandon();
  }
  LineInProgress(const LineInProgress&) = delete;
  LineInProgress& operator=(const LineInProgress&) = delete;

  LineEditor& editor() { return editor_; }
  std::string Accept() {
    accepted_ = true;
    return editor_.line();
  }

 private:
  LineEditor editor_;
  bool accepted_ = false;
};

// The next key from the keyboard. A key already waiting is taken at once;
// otherwise the type-ahead group goes in, the screen is shown with the
// cursor and the wait begins.
machine::KeyCode NextKey(LineEditor& editor) {
  machine::Keyboard* keyboard = machine::Current().keyboard;
  if (!keyboard) RaiseError(kInputPastEndOfFile);
  if (keyboard->KeyWaiting()) return *keyboard->TakeKey();
  editor.CommitTypeAhead();
  const WaitCursor cursor(editor);
  for (;;) {
    if (auto key = keyboard->TakeKey()) return *key;
    if (keyboard->Closed()) RaiseError(kInputPastEndOfFile);  // the terminal has gone
    TestBreak();
    // A pause held there may have ended with keys typed after its ending key.
    if (keyboard->KeyWaiting()) continue;
    PresentScreen();  // the keyboard never draws: a resized window is shown again here
    keyboard->Wait(kNoLimit);
  }
}

// The next byte of standard input, as the key that types it. A line ends
// with CR, LF or CR LF alike: each is one Enter. The break test runs before
// every byte and each time the wait for one ends without it; the cursor is
// shown only while the byte is waited for.
machine::KeyCode NextInputByte(LineEditor& editor, bool echo) {
  machine::StandardStreams* streams = machine::Current().streams;
  bool& after_cr = console::State().input_after_cr;
  for (;;) {
    TestBreak();
    if (!streams->InputReady(0)) {
      std::optional<WaitCursor> cursor;
      if (echo) cursor.emplace(editor);
      do {
        TestBreak();
        if (echo) PresentScreen();
      } while (!streams->InputReady(kNoLimit));
    }
    int byte = streams->ReadIn();
    if (byte == '\n' && after_cr) {
      after_cr = false;  // the LF of a CR LF: the Enter was the CR
      continue;
    }
    after_cr = byte == '\r';
    if (byte == '\n') byte = '\r';
    if (byte < 0) {
      editor.CommitTypeAhead();
      RaiseError(kInputPastEndOfFile);
    }
    return machine::KeyForCharacter(static_cast<std::uint8_t>(byte));
  }
}

std::string EditLine(bool from_keyboard, bool echo) {
  LineInProgress in_progress(echo);
  LineEditor& editor = in_progress.editor();
  for (;;) {
    const machine::KeyCode key = from_keyboard ? NextKey(editor) : NextInputByte(editor, echo);
    switch (editor.Press(key)) {
      case LineEditor::Result::kAccepted: return in_progress.Accept();
      case LineEditor::Result::kBreak: BreakAction();
      case LineEditor::Result::kEditing: break;
    }
  }
}

// Keys typed at the keyboard are the line's: Ctrl+C among them.
std::string EditKeyboardLine(bool echo) {
  const CtrlCAsKey typed;
  return EditLine(true, echo);
}

}  // namespace

void ReadLine(std::string_view prompt, std::string& target) {
  const bool from_keyboard = !InputRedirected();
  const bool to_screen = !OutputRedirected();
  // With both standard handles redirected nothing is shown at all.
  const bool echo = from_keyboard || to_screen;
  for (;;) {
    {
      OutputBatch prompt_batch;
      WriteText(prompt);
      WriteText("? ");
    }
    if (echo && CursorCol() == ScreenCols() + 1) {
      // The marker ended the row: editing starts on the next one.
      WriteTextOnScreen(" ");
      SetCursorPosition(CursorRow(), CursorCol() - 1);
    }
    const std::string line = from_keyboard ? EditKeyboardLine(echo) : EditLine(false, echo);
    if (to_screen) {
      // The printer gets the line accepted, not its editing.
      if (PrinterEchoOn()) EchoToPrinter(line);
      EndLine();
    } else {
      // A redirected output gets the line as typed, then the line end.
      OutputBatch line_batch;
      WriteText(line);
      EndLine();
      if (from_keyboard) EndLineOnScreen();
    }
    if (auto item = TakeItem(line)) {
      target = std::move(*item);
      return;
    }
    OutputBatch redo_batch;
    EndLine();
    WriteText(*LookUpMessage(kRedoFromStart));
    EndLine();
  }
}

}  // namespace tarnwick
