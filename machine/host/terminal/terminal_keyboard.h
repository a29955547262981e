// The keyboard on the user's terminal, and the terminal's loop: one thread
// beside the main flow, as the PC's keyboard interrupt ran beside it. It
// alone reads the terminal, decoding raw-mode bytes into PC keys for the
// hook and the buffer; it takes every signal but a crash's from the one
// wake pipe (a resize, a stop and the resume, a continue, the break
// request, a request to end) and runs the display's timed work (the blink,
// the bells). It sleeps in poll(2) with no timeout but the display's next
// due work or the end of a lone Esc. Where the terminal speaks the kitty
// keyboard protocol, its unambiguous form is switched on for the run and
// off again at every end. The loop starts with the keyboard but reads the
// terminal only once the hook is installed or keys are first asked for, so
// keys typed during the start-up meet the hook.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/host/terminal/key_decoder.h"
#include "machine/host/terminal/terminal.h"
#include "machine/host/terminal/terminal_display.h"
#include "machine/keyboard.h"

namespace machine::host {

class TerminalKeyboard final : public Keyboard {
 public:
  // How long an Esc waits for the rest of a sequence before it is taken as
  // the Esc key: an arrow's bytes written apart over a slow link (150 ms
  // delay, 100 ms jitter) arrived up to 93 ms apart.
  static constexpr int kEscTimeoutMs = 150;
  // With the kitty protocol the Esc key comes as a sequence of its own, so
  // a lone Esc byte is always a sequence cut short: it may wait longer.
  static constexpr int kKittyEscTimeoutMs = 1000;

  // The display's timed work runs on the loop; nullptr: none.
  TerminalKeyboard(Terminal& terminal, TerminalDisplay* display);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  void Poll() override;
  void TakeInTyped() override;
  void Wait(int timeout_ms) override;
  bool Closed() const override;
  bool NoMoreKeys() const override;

  // False when the loop's thread could not be made.
  bool running() const { return thread_.joinable(); }
  // Ends the loop; the terminal is read no more. Run before the terminal
  // is handed back.
  void Stop();
  // The bytes of the keys read but never taken, oldest first, as read: for
  // the shell, as they stayed in the PC's key buffer.
  std::string KeysForShell() const;

 protected:
  void HookChanged() override { BeginReading(); }

 private:
  using Clock = std::chrono::steady_clock;
  // From now on the loop reads the terminal.
  void BeginReading();
  void Run();
  // Reads what the terminal holds now; false when it has gone.
  bool ReadTerminal();
  // Returns how many of the strokes went into the key buffer.
  std::size_t DeliverAll();
  void Notify();
  void MarkGone();
  void TakeSignals(unsigned events);
  int PollTimeoutMs() const;
  int EscTimeoutMs() const;

  Terminal& terminal_;
  TerminalDisplay* display_;

  // The loop's own.
  KeyDecoder decoder_;
  std::vector<KeyStroke> decoded_;
  // The bytes of recent reads and how many buffered keys each gave.
  struct RawRead {
    std::string bytes;
    std::size_t keys;
  };
  std::deque<RawRead> raw_reads_;
  Clock::time_point last_byte_{};
  bool terminal_gone_ = false;
  bool reading_ = false;
  bool first_read_ = true;
  bool interrupt_waiting_ = false;  // a break request before the hook was in

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t events_ = 0;  // strokes delivered, breaks and requests to end, ever
  std::uint64_t seen_ = 0;    // events_ at the main flow's last look
  std::uint64_t reads_asked_ = 0;
  std::uint64_t reads_done_ = 0;
  bool read_asked_ = false;  // the main flow wants the terminal read
  bool quit_ = false;
  bool closed_ = false;   // no key can come from the terminal any more
  bool stopped_ = false;  // the loop has ended
  std::thread thread_;
};

}  // namespace machine::host
