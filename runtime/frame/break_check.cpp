#include "runtime/frame/break_check.h"

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "runtime/frame/end_request.h"
#include "runtime/frame/end_sequence.h"
#include "runtime/frame/keyboard_events.h"
#include "runtime/frame/message_table.h"
#include "runtime/frame/program_state.h"

namespace tarnwick {

void BreakCheck() { TestBreak(); }

void TestBreak() {
  CheckEndRequest();
  CheckArithmeticFaults();
  PollKeyboardEvents();
  if (TakeBreakPending()) BreakAction();
}

void BreakAction() {
  MarkProgramEnding();
  if (machine::Keyboard* keyboard = machine::Current().keyboard) keyboard->FlushBuffer();
  SetEndReason(kBreakEnd);
  // A break taken inside a wait leaves that service's work half done, as a
  // failure does: the cursor shown for an input line goes.
  DropWork();
  WriteDirect(*LookUpMessage(kBreakText));
  RunEndSequence();
}

}  // namespace tarnwick
