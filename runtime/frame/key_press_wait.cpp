#include "runtime/frame/key_press_wait.h"

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/process.h"
#include "runtime/frame/end_request.h"
#include "runtime/frame/end_sequence.h"
#include "runtime/frame/message_table.h"

namespace tarnwick {
namespace {

// Keys typed within this long after the text appears are still thrown
// away, as on the PC, where a countdown ran before the keyboard was
// emptied.
constexpr int kPauseMs = 200;
// The wait for a key sleeps until a key, a break or a request to end comes.
constexpr int kWaitSliceMs = -1;

}  // namespace

void KeyPressWait() {
  WriteDirect("\r\n");
  WriteDirect(*LookUpMessage(kHitAnyKey));
  machine::Machine& m = machine::Current();
  if (m.process) m.process->Pause(kPauseMs);
  if (machine::Keyboard* keyboard = m.keyboard) {
    do {
      keyboard->FlushBuffer();
    } while (keyboard->KeyWaiting());
    // The cursor shows that a key is awaited.
    ShowCursorAtConsole(true);
    while (!keyboard->TakeKey()) {
      if (keyboard->Closed() || EndRequested()) break;
      ShowScreen();
      keyboard->Wait(kWaitSliceMs);
    }
    ShowCursorAtConsole(false);
  }
  WriteDirect("\r\n");
}

}  // namespace tarnwick
