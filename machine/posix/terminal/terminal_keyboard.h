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
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "machine/native/threaded_keyboard.h"
#include "machine/posix/terminal/key_decoder.h"
#include "machine/posix/terminal/keys_for_shell.h"
#include "machine/posix/terminal/terminal.h"
#include "machine/posix/terminal/terminal_display.h"

namespace machine::posix {

class TerminalKeyboard final : public ThreadedKeyboard {
 public:
  // The display's timed work runs on the loop; nullptr: none.
  TerminalKeyboard(Terminal& terminal, TerminalDisplay* display);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  void Poll() override;
  void TakeInTyped() override;

  // False when the loop's thread could not be made.
  bool running() const { return thread_.joinable(); }
  // Ends the loop; the terminal is read no more. Run before the terminal
  // is handed back.
  void Stop();
  // The keys read but never taken, oldest first, as the bytes the shell
  // gets for them: they stay for the shell, as in the PC's key buffer.
  std::string UnreadKeysForShell() const;

 protected:
  void HookChanged() override;

 private:
  using Clock = std::chrono::steady_clock;
  // From now on the loop reads the terminal.
  void BeginReading() override;
  void WakeReader() override;
  void Run();
  // Reads what the terminal holds now; false when it has gone.
  bool ReadTerminal();
  // Returns how many of the strokes went into the key buffer.
  std::size_t DeliverAll();
  void Notify();
  void MarkGone();
  void TakeSignals(unsigned events);
  int PollTimeoutMs() const;

  Terminal& terminal_;
  TerminalDisplay* display_;

  // The loop's own.
  KeyDecoder decoder_;
  std::vector<TypedKey> decoded_;
  KeysForShell shell_keys_{kBufferLimit};
  bool terminal_gone_ = false;
  bool reading_ = false;
  bool first_read_ = true;
  bool interrupt_waiting_ = false;  // a break request before the hook was in

  // Under lock_.
  bool read_asked_ = false;  // the main flow wants the terminal read
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace machine::posix
