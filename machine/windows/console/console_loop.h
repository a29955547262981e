// The Windows console's loop: one thread beside the main flow, as the PC's
// interrupts ran beside it, sleeping in one wait on everything that may
// come from outside the main flow: the console's input, the control events
// (the break; closing the window, logging off and shutting down, which are
// requests to end), the main flow's asks and the display's blink. The
// keyboard and the display register with it; it calls them on its thread.
//
// Ctrl+Break (and a Ctrl+C event sent from outside) is the break: the
// keyboard delivers it as the Ctrl+Break key. A request to end ends the run
// at its next break check or wait, and the handler's thread holds the
// system's own end off until the run has given the console back (the system
// allows it a few seconds).
//
// The main flow's waits outside the keyboard (redirected input, the game
// file's lock, the pause) wait on enders(): a break taken in or a request
// to end ends them.
#pragma once
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "machine/windows/system/main_flow_wait.h"

namespace machine::windows {

class ConsoleLoop {
 public:
  // The process's exit code after a request to end.
  static constexpr int kEndedOnRequest = static_cast<int>(0xC000013AL);  // STATUS_CONTROL_C_EXIT

  // The keyboard's side, called on the loop's thread.
  class Input {
   public:
    virtual ~Input() = default;
    // What the loop waits for on the keyboard's behalf, asked before each
    // wait: the console's input handle (nullptr: none) and whether the
    // break is taken now (it waits for the hook).
    virtual HANDLE ConsoleInput() = 0;
    virtual bool TakesBreaks() = 0;
    // After each wake: what came (the console's input handle signalled, a
    // break, the request to end). The keyboard then reads what the console
    // holds where it may hold something, and answers the main flow's asks.
    struct Came {
      bool console = false;
      bool brk = false;
      bool end_request = false;
    };
    virtual void Serve(Came came) = 0;
    // The loop's wait failed: it has ended and calls no part again.
    virtual void LoopEnded() = 0;
  };
  // The display's side, called on the loop's thread.
  class Timed {
   public:
    virtual ~Timed() = default;
    // When Tick is next due, in milliseconds of the steady clock; -1: never.
    virtual long long DueMs() = 0;
    virtual void Tick() = 0;
  };

  // Installs the control handler and starts the thread. One loop at a time.
  ConsoleLoop();
  ~ConsoleLoop();
  ConsoleLoop(const ConsoleLoop&) = delete;
  ConsoleLoop& operator=(const ConsoleLoop&) = delete;

  // From the main flow. Once Remove returns the loop calls the part no more.
  void Add(Input* input);
  void Add(Timed* timed);
  void Remove(Input* input);
  void Remove(Timed* timed);
  // Makes the loop ask its parts again (a request of the main flow, a blink
  // begun).
  void Look() { SetEvent(look_); }

  // What the control handler does with an event: true when taken. The
  // system calls it on a thread of its own; a close, log-off or shut-down
  // returns once the run has ended, or after the few seconds the system
  // allows.
  static bool Handle(DWORD event);

  // The events that end a wait of the main flow early.
  WaitEnders enders() const { return {break_taken_, end_}; }
  // Sleeps up to ms; returns early at a request to end.
  void Pause(int ms);
  // 0, or kEndedOnRequest once a request to end came.
  int EndRequest() const { return end_request_.load(); }
  // The run has given everything back: a waiting close event may let the
  // system end the process.
  void RunEnded() { SetEvent(ended_); }

 private:
  bool OnControl(DWORD event);
  void Run();
  DWORD TimeoutMs(long long due_ms) const;

  // Set by the control handler (any thread), waited on by the loop's
  // thread.
  const HANDLE break_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Set by the control handler; manual reset, waited on by the loop's
  // thread (once) and by every wait of the main flow.
  const HANDLE end_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Set by the main flow at its end, waited on by a close handler.
  const HANDLE ended_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Set by the loop's thread once the keyboard has taken a break in; waited
  // on by the main flow's waits outside the keyboard.
  const HANDLE break_taken_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Set by the main flow (and the loop's destructor), waited on by the
  // loop's thread.
  const HANDLE look_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> end_request_{0};  // written by the control handler

  // Held by the loop's thread while it asks or calls its parts; the main
  // flow changes them under it.
  std::mutex parts_;
  Input* input_ = nullptr;
  Timed* timed_ = nullptr;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace machine::windows
