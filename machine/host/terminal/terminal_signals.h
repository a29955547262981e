// The signals a terminal program must answer, and the hand-back they share
// with the end of the run.
//
// - SIGWINCH wakes the waiter to follow the new size.
// - A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS)
//   hands the terminal back and dies by the same signal at once.
// - Every other signal whose default action ends the process (SIGTERM,
//   SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU,
//   SIGPWR, SIGIO, SIGSTKFLT and the real-time signals) is a request to end:
//   the first is kept and the waits are woken; the main flow ends through
//   its end sequence and then dies by that signal.
// - SIGINT is the break request (interrupt_request.h).
// - SIGTSTP hands the terminal back and stops; at the resume (or when the
//   kernel discards the stop) raw mode and the enter sequences are put back
//   and the screen is redrawn. SIGCONT alone only has the screen redrawn.
//
// Every write of the hand-back is bounded: a terminal whose output is
// suspended or gone never holds the process. The handlers reach only what
// is set here before they are installed.
#pragma once
#include <termios.h>

#include <cstddef>
#include <string_view>

namespace machine::host::terminal_signals {

// Parts of the sequences written when the terminal is handed back (exit)
// and when it is taken again after a stop (enter).
inline constexpr int kSlots = 2;
inline constexpr std::size_t kSlotSize = 128;
// How long one hand-back may spend on writes the terminal does not take.
inline constexpr int kHandBackWriteLimitMs = 250;

// The terminal the handlers hand back, with its settings from before raw
// mode; then installs the handlers.
void Install(int fd, const termios& saved);
// Puts the default actions back; the handlers no longer touch the terminal.
void Remove();

void SetExitSequence(int slot, std::string_view bytes);
void SetEnterSequence(int slot, std::string_view bytes);
// Writes the exit sequence's slots in order to fd, bounded.
void WriteExitSequence(int fd);
// Writes one slot's exit sequence, bounded, and empties the slot.
void WriteExitSlot(int fd, int slot);

// The saved settings are back: a resume no longer puts raw mode back.
void ModesGivenBack();

// Writes bytes to a terminal descriptor without ever blocking for longer
// than until deadline_ms (CLOCK_MONOTONIC, milliseconds); false when not
// every byte went. Async-signal-safe.
bool WriteBounded(int fd, std::string_view bytes, long long deadline_ms);
long long NowMs();

// A descriptor that becomes readable at each resize, resume or request to
// end; -1 when there is none.
int WakeFd();
// Empties the wake descriptor.
void DrainWake();
// True while a resize is not taken; TakeResize takes it.
bool Resized();
bool TakeResize();

// The signal that asked the run to end, 0 when none came.
int EndRequest();

// A crash: hands the terminal back at once (async-signal-safe).
void HandBackNow();

}  // namespace machine::host::terminal_signals
