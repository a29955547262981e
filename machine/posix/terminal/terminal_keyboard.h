// The keyboard on the user's terminal. It alone reads the terminal, on the
// terminal's loop, decoding raw-mode bytes into PC keys for the hook and the
// buffer; the loop brings it the break request and the request to end. Its
// waits: an Esc, or a sequence cut short, waits for its rest on the loop's
// kKeys timer (KeyDecoder's times), and the main flow's read of what is
// typed waits for the loop's answer. Where the terminal speaks the kitty
// keyboard protocol, its unambiguous form is switched on for the run and off
// again at every end. The terminal is read only once the hook is installed
// or keys are first asked for, so keys typed during the start-up meet the
// hook.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/native/threaded_keyboard.h"
#include "machine/posix/terminal/key_decoder.h"
#include "machine/posix/terminal/keys_for_shell.h"
#include "machine/posix/terminal/terminal.h"
#include "machine/posix/terminal/terminal_loop.h"

namespace machine::posix {

class TerminalKeyboard final : public ThreadedKeyboard, private TerminalLoop::Keys {
 public:
  // Registers with the loop, which must not have started.
  TerminalKeyboard(Terminal& terminal, TerminalLoop& loop);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  void Poll() override;
  void TakeInTyped() override;

  // The keys read but never taken, oldest first, as the bytes the shell
  // gets for them: they stay for the shell, as in the PC's key buffer.
  std::string UnreadKeysForShell() const;
  // Once the loop has stopped: the bytes of a sequence the terminal had
  // begun and not ended, for the hand-back to read to its end.
  std::string TakeCutInput() { return decoder_.TakeCut(); }

 protected:
  void HookChanged() override;

 private:
  using Clock = std::chrono::steady_clock;
  // From now on the loop reads the terminal.
  void BeginReading() override;
  void WakeReader() override;

  // The loop's side.
  bool ReadsTerminal() const override;
  void TakeSignals(unsigned events) override;
  void Turn(bool readable, long long now_ms) override;
  void Ended() override;

  // Reads what the terminal holds now; false when it has gone.
  bool ReadTerminal();
  // Returns how many of the strokes went into the key buffer.
  std::size_t DeliverAll();
  void DeliverWaitingBreak();
  void Notify();
  void MarkGone();

  Terminal& terminal_;
  TerminalLoop& loop_;

  // The loop's own.
  KeyDecoder decoder_;
  std::vector<TypedKey> decoded_;
  KeysForShell shell_keys_{kBufferLimit};
  bool terminal_gone_ = false;
  bool reading_ = false;
  bool first_read_ = true;
  bool interrupt_waiting_ = false;  // a break request before the hook was in
  bool in_background_ = false;      // a background job's reads fail until a continue

  // Under lock_.
  bool read_asked_ = false;  // the main flow wants the terminal read
};

}  // namespace machine::posix
