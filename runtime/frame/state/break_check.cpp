#include "runtime/frame/state/break_check.h"

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "runtime/frame/state/end_request.h"
#include "runtime/frame/state/keyboard_events.h"
#include "runtime/frame/state/program_state.h"
#include "runtime/frame/state/run_end.h"

namespace tarnwick {

void BreakCheck() { TestBreak(); }

void TestBreak() {
  CheckEndRequest();
  CheckArithmeticFaults();
  PollKeyboardEvents();
  if (TakeBreakPending()) BreakAction();
}

void BreakAction() {
  MarkEnding();
  if (machine::Keyboard* keyboard = machine::Current().keyboard) keyboard->FlushBuffer();
  SetEnd(RunEnd{EndReason::kBreak});
  UnwindToEnd();
}

}  // namespace tarnwick
