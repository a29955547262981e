// The terminal's loop: one thread beside the main flow, as the PC's keyboard
// interrupt ran beside it. It owns the wake (one pipe, written by the signal
// handlers and by every thread that asks something of the loop), takes the
// signals' events from it (a resize, a stop and the resume, a continue, the
// break request, a request to end), keeps the timers and polls the
// terminal. The keyboard and the display register with it: the keyboard
// reads and decodes the terminal on it, the display does its timed work and
// its repaints on it. It sleeps in poll(2) with no timeout but its earliest
// timer's, and raises the main flow's wake where a wait there may end.
#pragma once
#include <array>
#include <atomic>
#include <thread>

#include "machine/posix/system/flow_wake.h"
#include "machine/posix/terminal/terminal.h"

namespace machine::posix {

class TerminalLoop {
 public:
  // The timers, each armed by its owner at a CLOCK_MONOTONIC millisecond.
  enum Timer {
    kKeys,   // the keyboard's: a lone Esc, a sequence cut short, probe answers still due
    kBlink,  // the display's blink phase
    kBell,   // the display's bells, a burst sounded as one
    kTimers,
  };

  // The keyboard's side; every call is on the loop's thread.
  class Keys {
   public:
    virtual ~Keys() = default;
    // Whether the terminal is polled for input on the next turn.
    virtual bool ReadsTerminal() const = 0;
    // The signals' events of a turn, before the display's part of them.
    virtual void TakeSignals(unsigned events) = 0;
    // The rest of a turn: the terminal read where `readable` (or where
    // the keyboard wants it read), the kKeys timer looked at.
    virtual void Turn(bool readable, long long now_ms) = 0;
    // The loop has ended: no key comes any more.
    virtual void Ended() = 0;
  };

  // The display's side; every call is on the loop's thread.
  class Screen {
   public:
    virtual ~Screen() = default;
    // kBlink or kBell has come due (the loop disarmed it).
    virtual void Tick(long long now_ms) = 0;
    // What was last shown, drawn again whole (a resize, a continue).
    virtual void Repaint() = 0;
    // The hand-back for a stop, the stop, and the terminal taken back.
    virtual void StopAndResume() = 0;
  };

  // Makes the wake (ok() tells) and gives its writing end to the signal
  // handlers; the thread starts at Start.
  explicit TerminalLoop(Terminal& terminal);
  ~TerminalLoop();
  TerminalLoop(const TerminalLoop&) = delete;
  TerminalLoop& operator=(const TerminalLoop&) = delete;

  bool ok() const { return wake_[0] >= 0; }
  // Before Start, from the main flow.
  void Register(Keys* keys) { keys_ = keys; }
  void Register(Screen* screen) { screen_ = screen; }
  // False when the thread could not be made.
  bool Start();
  bool running() const { return thread_.joinable(); }
  // Ends the loop after one last turn and waits for it; the terminal is read
  // no more. Run before the terminal is handed back.
  void Stop();

  // Any thread: the loop looks again at what it was asked.
  void Wake();
  // Any thread: the timer is due at due_ms (-1 disarms it).
  void Arm(Timer timer, long long due_ms);
  // What ends the main flow's waits that are not the keyboard's.
  FlowWake& flow_wake() { return flow_wake_; }

 private:
  void Run();
  int TimeoutMs(long long now_ms) const;
  void TakeSignals(unsigned events);
  void RunDueTimers(long long now_ms);

  Terminal& terminal_;
  Keys* keys_ = nullptr;      // set before Start, then the loop's
  Screen* screen_ = nullptr;  // set before Start, then the loop's
  int wake_[2] = {-1, -1};    // made and closed by the main flow; the loop reads [0]
  FlowWake flow_wake_;
  // Armed by any thread, taken by the loop: atomic each.
  std::array<std::atomic<long long>, kTimers> due_ms_;
  std::atomic<bool> quit_{false};               // set by Stop, read by the loop
  std::atomic<std::thread::id> loop_thread_{};  // set by the loop, read by Arm's callers
  std::thread thread_;
};

}  // namespace machine::posix
