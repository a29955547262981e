// The signals a terminal program must answer, and the hand-back they share
// with the end of the run. Every handler but the crash's only records the
// signal and writes a byte to the terminal's loop's wake; the loop takes the
// events and acts on its own flow.
//
// - SIGWINCH: the loop follows the new size.
// - SIGTSTP: the loop hands the terminal back and stops; at the resume (or
//   when the kernel discards the stop) raw mode and the enter sequences are
//   put back and the screen is drawn again. SIGCONT alone has it drawn.
// - SIGINT: the break request, delivered by the loop as Ctrl+Break.
// - Every other signal whose default action ends the process (SIGTERM,
//   SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU,
//   SIGIO, the real-time signals, and those the system adds, such as
//   Linux's SIGPWR and SIGSTKFLT) is a request to end:
//   the first is kept; the main flow ends through its end sequence and then
//   dies by that signal. A crash signal sent by another process is one too.
// - A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS
//   raised by the program itself) hands the terminal back in the handler
//   and dies by the same signal at once.
// A signal the parent left ignored stays ignored.
//
// Every write of the hand-back is bounded: a terminal whose output is
// suspended or gone never holds the process. What the handlers reach is
// kept here, at namespace scope, since a handler has no object to reach it
// through: each piece is set before the handlers are installed, or is an
// atomic (lock-free) or sig_atomic_t written as said beside it.
#pragma once
#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string_view>

namespace machine::posix::terminal_signals {

// Parts of the sequences written when the terminal is handed back (exit)
// and when it is taken again after a stop (enter).
inline constexpr int kSlots = 2;
inline constexpr std::size_t kSlotSize = 128;
// How long one hand-back may spend on writes the terminal does not take.
inline constexpr int kHandBackWriteLimitMs = 250;

// What the signals have asked of the loop since it last looked: bits.
enum Event : unsigned {
  kResize = 1,
  kStop = 2,
  kContinue = 4,
  kInterrupt = 8,
  kEnd = 16,
};

// The dispositions found at Install, given back by Remove: the main flow's,
// kept by the terminal.
struct CallerDispositions {
  struct sigaction of[_NSIG];
  bool installed = false;
};

// The writing end of the loop's wake, which the handlers write a byte to;
// -1 for none. Set by the loop before Install.
void SetWakeFd(int fd);
bool HasWake();
// Sets the terminal the handlers hand back, with its settings from before
// raw mode, and installs the handlers.
void Install(CallerDispositions& caller, int fd, const termios& saved);
// The caller's dispositions back, except SIGINT, which stays ignored until
// the process ends: a break after the hand-back ends nothing.
void Remove(CallerDispositions& caller);

void SetExitSequence(int slot, std::string_view bytes);
void SetEnterSequence(int slot, std::string_view bytes);
// Writes the exit sequence's slots in order to fd, waiting for a terminal
// that takes no output until deadline_ms (-1: kHandBackWriteLimitMs from now).
void WriteExitSequence(int fd, long long deadline_ms = -1);
// Writes one slot's exit sequence, bounded alike, and empties the slot.
void WriteExitSlot(int fd, int slot, long long deadline_ms = -1);

// The saved settings are back: a resume no longer puts raw mode back.
void ModesGivenBack();

// Writes bytes to a terminal descriptor without ever blocking for longer
// than until deadline_ms (CLOCK_MONOTONIC, milliseconds); false when not
// every byte went. Async-signal-safe.
bool WriteBounded(int fd, std::string_view bytes, long long deadline_ms);
long long NowMs();

// The events since the last take; the loop drains its wake first.
unsigned TakeEvents();

// Lets the crash signals through on the calling thread, which blocks all
// others: a fault of its own still hands the terminal back.
void UnblockCrashSignals();
// On the loop's flow, after kStop: hands the terminal back, stops the
// process, and once it runs again takes the terminal back.
void StopHere();
// On the loop's flow, after kContinue: raw mode again where it was lost.
void TakeModesAgain();

// True while a resize is not taken; TakeResize takes it.
bool TakeResize();
void MarkResized();

// The signal that asked the run to end, 0 when none came.
int EndRequest();
// Ends the process by sig's default action, as if it had never been
// caught (safe in a handler).
void RaiseUncaught(int sig);
// A socket the request to end shuts down, in the handler, and a break too;
// -1 for none.
void CutAtEndRequest(int socket);
// A break key or the interrupt came: the socket above is shut down.
void NoteBreak();
bool BreakCame();

}  // namespace machine::posix::terminal_signals
