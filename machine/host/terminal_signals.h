// The signals a terminal program must answer: a resize wakes the waiter; a
// stop, a fatal signal or a hang-up hands the terminal back as it was first;
// a continue puts raw mode back and has the screen redrawn. The handlers
// reach only what is set here before they are installed.
#pragma once
#include <termios.h>

#include <string_view>

namespace machine::host::terminal_signals {

// Parts of the sequence written when the terminal is handed back.
inline constexpr int kExitSlots = 2;
inline constexpr std::size_t kExitSlotSize = 128;

// The terminal the handlers hand back, with its settings from before raw
// mode; then installs the handlers.
void Install(int fd, const termios& saved);
// Puts the default actions back; the handlers no longer touch the terminal.
void Remove();

// Sets one slot of the hand-back sequence, cut to kExitSlotSize bytes.
void SetExitSequence(int slot, std::string_view bytes);
// Writes the hand-back sequence's slots in order to fd.
void WriteExitSequence(int fd);

// A descriptor that becomes readable at each resize, -1 when there is none.
int WakeFd();
// Empties the wake descriptor.
void DrainWake();
// True while a resize is not taken; TakeResize takes it.
bool Resized();
bool TakeResize();

}  // namespace machine::host::terminal_signals
