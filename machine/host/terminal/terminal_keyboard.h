// The keyboard on the user's terminal: a keyboard thread beside the main
// flow, as the PC's keyboard interrupt ran beside it, decodes raw-mode bytes
// into PC keys as they arrive and hands each to the hook and the buffer.
// It sleeps in poll(2) on the terminal, the interrupt request (SIGINT from
// outside, delivered as Ctrl+Break) and the signal wake (a resize, a
// continue), and on a control pipe from the main flow; it never wakes on a
// timer except to end a lone Esc or a cut sequence. Where the terminal speaks the kitty
// keyboard protocol, its unambiguous form is switched on for the run and off
// again at every end. The thread starts with the keyboard but reads the
// terminal only once the hook is installed or keys are first asked for, so
// keys typed during the start-up meet the hook.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/host/terminal/key_decoder.h"
#include "machine/host/terminal/keys_for_shell.h"
#include "machine/host/terminal/terminal.h"
#include "machine/keyboard.h"

namespace machine::host {

class TerminalKeyboard final : public Keyboard {
 public:
  explicit TerminalKeyboard(Terminal& terminal);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // Returns once the keyboard thread has taken in every byte the terminal
  // holds now.
  void Poll() override;
  // Sleeps until a key has been delivered since the last Poll, the signal
  // wake fired, or the time is up.
  void Wait(int timeout_ms) override;
  bool Closed() const override;
  bool NoMoreKeys() const override;

  // Ends the keyboard thread; the terminal is read no more. Run before the
  // terminal is handed back.
  void Stop();

 protected:
  void HookChanged() override { BeginReading(); }

 private:
  void Start();
  // From now on the thread reads the terminal.
  void BeginReading();
  using Clock = std::chrono::steady_clock;
  void Run();
  // Reads what the terminal holds now; false when it has gone.
  bool ReadTerminal();
  // Returns how many of the strokes went into the key buffer.
  std::size_t DeliverAll();
  void Notify();
  void MarkGone();
  int PollTimeoutMs() const;

  Terminal& terminal_;
  int control_[2] = {-1, -1};  // the main flow's requests: 'p' poll, 'q' quit

  // The keyboard thread's own.
  KeyDecoder decoder_;
  std::vector<TypedKey> decoded_;
  // The keys nobody took go back to the terminal's input at the end, for
  // the shell, as they stayed in the PC's key buffer.
  KeysForShell shell_keys_{kBufferLimit};
  bool terminal_gone_ = false;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t events_ = 0;  // strokes delivered and wakes, ever
  std::uint64_t seen_ = 0;    // events_ at the main flow's last Poll
  std::uint64_t polls_asked_ = 0;
  std::uint64_t polls_done_ = 0;
  bool closed_ = false;          // no key can come from the terminal any more
  bool stopped_ = false;         // the thread has ended
  bool started_ = false;         // the main flow's own
  bool reading_ = false;         // the main flow's own
  bool thread_reading_ = false;  // the keyboard thread's own
  bool first_read_ = true;       // the keyboard thread's own
  std::thread thread_;
};

}  // namespace machine::host
