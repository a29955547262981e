// The display that shows text memory: the user's terminal on the host, a
// plain model in the simulated machine.
#pragma once
#include "machine/pc/text_screen.h"

namespace machine {

// What the display looked like when the program started.
struct DisplayState {
  int cols = 80;
  int rows = 25;
  // Hardware cursor at start-up; 0 when the display could not tell.
  int cursor_row = 0;
  int cursor_col = 0;
};

class Display {
 public:
  virtual ~Display() = default;

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

  // Reads the display's state at start-up without changing what it shows.
  virtual DisplayState Adopt() = 0;
  // Makes the display show text memory and the hardware cursor as they are.
  virtual void Present() = 0;
  // The console's standard beep.
  virtual void Bell() = 0;
  // End of the program: content stays, the cursor is put at the hardware
  // cursor and shown in the shape it had at start-up.
  virtual void Release() = 0;

 private:
  TextScreen screen_;
};

}  // namespace machine
