#include "runtime/frame/break_check.h"

#include "runtime/console/text_console.h"
#include "runtime/frame/message_table.h"
#include "runtime/frame/program_frame.h"

namespace tarnwick {

void BreakCheck() { TestBreak(); }

// Keyboard events come with the keyboard watch; nothing is pending yet.
void TestBreak() {}

void BreakAction() {
  SetEndReason(kBreakEnd);
  DirectConsoleWrite(*LookUpMessage(kBreakText));
  FinishProgram();
}

}  // namespace tarnwick
