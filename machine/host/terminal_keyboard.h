// The keyboard on the user's terminal: raw-mode bytes decoded into PC keys.
// Where the terminal speaks the kitty keyboard protocol, its unambiguous
// form is switched on for the run and off again at every end.
#pragma once
#include <chrono>
#include <vector>

#include "machine/host/key_decoder.h"
#include "machine/host/terminal.h"
#include "machine/keyboard.h"

namespace machine::host {

class TerminalKeyboard final : public Keyboard {
 public:
  // How long an Esc waits for the rest of a sequence.
  static constexpr int kEscTimeoutMs = 25;
  // Keys held in the buffer at most; the rest waits in the terminal.
  static constexpr std::size_t kBufferLimit = 64;

  explicit TerminalKeyboard(Terminal& terminal);

  void Poll() override;
  void Wait(int timeout_ms) override;
  bool Closed() const override { return closed_; }

 private:
  using Clock = std::chrono::steady_clock;
  void DeliverDecoded();

  Terminal& terminal_;
  KeyDecoder decoder_;
  std::vector<KeyStroke> decoded_;
  Clock::time_point last_byte_{};
  bool closed_ = false;
};

}  // namespace machine::host
