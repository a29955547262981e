#include "runtime/console/line_input.h"

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/standard_streams.h"
#include "runtime/console/console_state.h"
#include "runtime/console/line_editor.h"
#include "runtime/console/line_item.h"
#include "runtime/console/redirected_output.h"
#include "runtime/console/text_console.h"
#include "runtime/frame/break_check.h"
#include "runtime/frame/keyboard_events.h"
#include "runtime/frame/message_table.h"
#include "runtime/frame/printer_echo.h"
#include "runtime/frame/program_state.h"
#include "runtime/frame/run_time_error.h"

namespace tarnwick {
namespace {

// The wait for a key sleeps until a key, a break or a request to end comes.
constexpr int kKeyWaitMs = -1;
// Redirected input is waited for in slices of this length, with a break
// test between them.
constexpr int kWaitSliceMs = 200;

// The line being edited, while ReadLine edits it.
LineEditor* g_line_in_progress = nullptr;

class LineInProgress {
 public:
  explicit LineInProgress(LineEditor& editor) : previous_(g_line_in_progress) {
    g_line_in_progress = &editor;
  }
  ~LineInProgress() { g_line_in_progress = previous_; }
  LineInProgress(const LineInProgress&) = delete;
  LineInProgress& operator=(const LineInProgress&) = delete;

 private:
  LineEditor* previous_;
};

machine::CursorShape ShapeFor(const LineEditor& editor) {
  return editor.insert_mode() ? machine::CursorShape::kHalfBlock : machine::CursorShape::kUnderline;
}

// The next key from the keyboard. A key already waiting is taken at once;
// otherwise the type-ahead group goes in, the screen is shown with the
// cursor and the wait begins.
machine::KeyCode NextKey(LineEditor& editor) {
  machine::Keyboard* keyboard = machine::Current().keyboard;
  if (!keyboard) RaiseError(kInputPastEndOfFile);
  if (keyboard->KeyWaiting()) return *keyboard->TakeKey();
  editor.CommitTypeAhead();
  ShowCursor(ShapeFor(editor));
  for (;;) {
    if (auto key = keyboard->TakeKey()) {
      HideCursor();
      return *key;
    }
    if (keyboard->Closed()) {
      HideCursor();
      RaiseError(kInputPastEndOfFile);  // the terminal has gone
    }
    TestBreak();
    PresentScreen();  // the keyboard never draws: a resized window is shown again here
    keyboard->Wait(kKeyWaitMs);
  }
}

// The next byte of standard input, as the key that types it. A line ends
// with CR, LF or CR LF alike: each is one Enter. The break test runs before
// every byte and while none comes; the cursor is shown only while the byte
// is waited for.
machine::KeyCode NextInputByte(LineEditor& editor, bool echo) {
  machine::StandardStreams* streams = machine::Current().streams;
  bool& after_cr = console::State().input_after_cr;
  for (;;) {
    TestBreak();
    if (!streams->InputReady(0)) {
      if (echo) ShowCursor(ShapeFor(editor));
      do {
        TestBreak();
        if (echo) PresentScreen();
      } while (!streams->InputReady(kWaitSliceMs));
      if (echo) HideCursor();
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
  LineEditor editor(echo);
  const LineInProgress in_progress(editor);
  for (;;) {
    const machine::KeyCode key = from_keyboard ? NextKey(editor) : NextInputByte(editor, echo);
    switch (editor.Press(key)) {
      case LineEditor::Result::kAccepted: return editor.line();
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

void AbandonLineInProgress() {
  if (!g_line_in_progress) return;
  LineEditor* editor = g_line_in_progress;
  g_line_in_progress = nullptr;  // a failure while it is given up finds no line
  editor->Abandon();
}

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
