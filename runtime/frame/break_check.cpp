#include "runtime/frame/break_check.h"

#include "runtime/frame/end_request.h"
#include "runtime/frame/end_sequence.h"
#include "runtime/frame/message_table.h"
#include "runtime/frame/program_state.h"

namespace tarnwick {

void BreakCheck() { TestBreak(); }

// Keyboard events come with the keyboard watch; nothing is pending yet.
void TestBreak() {
  CheckEndRequest();
  CheckArithmeticFaults();
}

void BreakAction() {
  SetEndReason(kBreakEnd);
  WriteDirect(*LookUpMessage(kBreakText));
  RunEndSequence();
}

}  // namespace tarnwick
