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
  // How long an Esc waits for the rest of a sequence before it is taken as
  // the Esc key. An arrow's bytes written apart arrived up to 27 ms apart
  // over a link of 50 ms delay and 40 ms jitter, up to 93 ms at 150 ms and
  // 100 ms: 150 ms keeps such a split whole and is still a short wait for
  // Esc alone.
  static constexpr int kEscTimeoutMs = 150;
  // With the kitty protocol the Esc key comes as a sequence of its own, so
  // a lone Esc byte is always a sequence cut short: it may wait longer.
  static constexpr int kKittyEscTimeoutMs = 1000;
  // Keys held in the buffer at most; the rest waits in the terminal.
  static constexpr std::size_t kBufferLimit = 64;

  explicit TerminalKeyboard(Terminal& terminal);

  void Poll() override;
  void Wait(int timeout_ms) override;
  bool Closed() const override { return closed_; }

 private:
  using Clock = std::chrono::steady_clock;
  void DeliverDecoded();
  int EscTimeoutMs() const;

  Terminal& terminal_;
  KeyDecoder decoder_;
  std::vector<KeyStroke> decoded_;
  Clock::time_point last_byte_{};
  bool closed_ = false;
};

}  // namespace machine::host
