// Keyboard events: the keyboard hook, which looks at every key beside the
// main flow and only leaves one-byte requests, and PollKeyboardEvents, in
// which the main flow acts on them: printer echo switched, the program held
// (the pause) or a break made pending for TestBreak.
#pragma once
#include <cstdint>

#include "machine/keyboard.h"

namespace tarnwick {

// Start-up: every flag clear, polling on. The hook goes in at the first poll.
void StartKeyboardEvents();
// The end: the hook taken off the keyboard, polling off.
void StopKeyboardEvents();

// Acts on the requests the hook has left; holds the main flow while paused.
void PollKeyboardEvents();
// True once for a break taken by PollKeyboardEvents.
bool TakeBreakPending();
bool PrinterEchoOn();

// While one lives, Ctrl+C typed at the keyboard is a key for its reader
// (line input, whose own key table breaks on it); at every other moment of
// the run, until it ends, the hook takes it as Ctrl+Break, the terminal's
// break key.
class CtrlCAsKey {
 public:
  CtrlCAsKey();
  ~CtrlCAsKey();
  CtrlCAsKey(const CtrlCAsKey&) = delete;
  CtrlCAsKey& operator=(const CtrlCAsKey&) = delete;
};

}  // namespace tarnwick
