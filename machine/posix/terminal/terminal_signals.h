// The signals a terminal program must answer, and the hand-back they share
// with the end of the run. Every handler but the crash's only records the
// signal and writes a byte to one wake pipe; the terminal's loop takes the
// events from there and acts on its own flow.
//
// - SIGWINCH: the loop follows the new size.
// - SIGTSTP: the loop hands the terminal back and stops; at the resume (or
//   when the kernel discards the stop) raw mode and the enter sequences are
//   put back and the screen is drawn again. SIGCONT alone has it drawn.
// - SIGINT: the break request, delivered by the loop as Ctrl+Break.
// - Every other signal whose default action ends the process (SIGTERM,
//   SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU,
//   SIGPWR, SIGIO, SIGSTKFLT, the real-time signals) is a request to end:
//   the first is kept; the main flow ends through its end sequence and then
//   dies by that signal. A crash signal sent by another process is one too.
// - A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS
//   raised by the program itself) hands the terminal back in the handler
//   and dies by the same signal at once.
// A signal the parent left ignored stays ignored.
//
// Every write of the hand-back is bounded: a terminal whose output is
// suspended or gone never holds the process. The handlers reach only what
// is set here before they are installed.
#pragma once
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

// Makes the wake pipe (false when it cannot be made); then Install sets
// the terminal the handlers hand back, with its settings from before raw
// mode, and installs the handlers.
bool MakeWakePipe();
void Install(int fd, const termios& saved);
// The caller's dispositions back, except SIGINT, which stays ignored until
// the process ends: a break after the hand-back ends nothing.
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

// The loop's one wake: readable after each signal and each Wake; -1 when
// there is none. Wake is async-signal-safe.
int WakeFd();
void Wake();
// Empties the wake pipe and returns the events since the last take.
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
// A socket the request to end shuts down, in the handler; -1 for none.
void CutAtEndRequest(int socket);
// Sleeps until a request to end has come or ms have passed; true at a
// request. The loop announces each request as it takes it.
bool WaitForEndRequest(int ms);
void AnnounceEndRequest();

}  // namespace machine::posix::terminal_signals
