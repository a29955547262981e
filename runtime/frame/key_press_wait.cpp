#include "runtime/frame/key_press_wait.h"

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/process.h"
#include "runtime/console/text_console.h"
#include "runtime/frame/state/end_request.h"
#include "runtime/frame/state/message_table.h"

namespace tarnwick {
namespace {

// Keys typed within this long after the text appears are still thrown
// away, as on the PC, where a countdown ran before the keyboard was
// emptied.
constexpr int kPauseMs = 200;
// The wait for a key has no limit: it ends when a key, a break or a
// request to end may have come.
constexpr int kNoLimit = -1;

// The cursor shows that a key is awaited, for as long as it is.
class AwaitedKeyCursor {
 public:
  AwaitedKeyCursor() { ShowCursor(machine::CursorShape::kUnderline); }
  ~AwaitedKeyCursor() { HideCursor(); }
  AwaitedKeyCursor(const AwaitedKeyCursor&) = delete;
  AwaitedKeyCursor& operator=(const AwaitedKeyCursor&) = delete;
};

}  // namespace

void KeyPressWait() {
  DirectConsoleWrite("\r\n");
  DirectConsoleWrite(*LookUpMessage(kHitAnyKey));
  const machine::Machine& m = machine::Current();
  if (m.process) m.process->Pause(kPauseMs);
  if (machine::Keyboard* keyboard = m.keyboard) {
    do {
      keyboard->FlushBuffer();
    } while (keyboard->KeyWaiting());
    const AwaitedKeyCursor cursor;
    while (!keyboard->TakeKey()) {
      if (keyboard->Closed() || EndRequested()) break;
      PresentScreen();
      keyboard->Wait(kNoLimit);
    }
  }
  DirectConsoleWrite("\r\n");
}

}  // namespace tarnwick
