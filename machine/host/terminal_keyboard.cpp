#include "machine/host/terminal_keyboard.h"

#include <algorithm>

namespace machine::host {
namespace {

// Disambiguate escape codes: Esc, Alt and Ctrl keys as CSI u; text stays text.
constexpr const char* kKittyPush = "\x1b[>1u";
constexpr const char* kKittyPop = "\x1b[<u";

}  // namespace

TerminalKeyboard::TerminalKeyboard(Terminal& terminal) : terminal_(terminal) {
  if (!terminal_.is_open()) {
    closed_ = true;
    return;
  }
  if (terminal_.features().kitty_keyboard) {
    terminal_.SetExitSequence(Terminal::ExitSlot::kKeyboard, kKittyPop);
    terminal_.SetEnterSequence(Terminal::ExitSlot::kKeyboard, kKittyPush);
    terminal_.Write(kKittyPush);
  }
}

int TerminalKeyboard::EscTimeoutMs() const {
  return terminal_.features().kitty_keyboard ? kKittyEscTimeoutMs : kEscTimeoutMs;
}

void TerminalKeyboard::DeliverDecoded() {
  for (const KeyStroke& s : decoded_) Deliver(s);
  decoded_.clear();
}

void TerminalKeyboard::Poll() {
  if (closed_) return;
  bool drained = false;
  while (buffered() < kBufferLimit) {
    // Never more bytes than keys that fit: every key is at least one byte.
    char buf[256];
    const int room = static_cast<int>(std::min<std::size_t>(sizeof buf, kBufferLimit - buffered()));
    const int n = terminal_.Read(buf, room);
    if (n < 0) {
      closed_ = true;
      decoder_.Flush(decoded_);
      DeliverDecoded();
      return;
    }
    if (n == 0) {
      drained = true;
      break;
    }
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), decoded_);
    DeliverDecoded();
    last_byte_ = Clock::now();
  }
  if (drained && decoder_.pending() &&
      Clock::now() - last_byte_ >= std::chrono::milliseconds(EscTimeoutMs())) {
    decoder_.Flush(decoded_);
    DeliverDecoded();
  }
}

void TerminalKeyboard::Wait(int timeout_ms) {
  if (closed_) return;
  int limit = timeout_ms;
  if (decoder_.pending()) {
    const auto due = last_byte_ + std::chrono::milliseconds(EscTimeoutMs());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    const int esc_left = static_cast<int>(std::max<long long>(0, left));
    limit = limit < 0 ? esc_left : std::min(limit, esc_left);
  }
  // A resize only ends the wait early: the caller shows the screen again
  // before it waits once more.
  terminal_.Wait(limit);
}

}  // namespace machine::host
