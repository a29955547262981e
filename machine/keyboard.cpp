#include "machine/keyboard.h"

#include <array>

namespace machine {
namespace {

// Scan codes of the US keyboard for ASCII 32..126.
constexpr std::array<std::uint8_t, 95> kPrintableScan = [] {
  std::array<std::uint8_t, 95> t{};
  const auto set = [&](char c, std::uint8_t s) { t[static_cast<unsigned char>(c) - 32] = s; };
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const std::uint8_t starts[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i]; ++i) {
      set(rows[r][i], static_cast<std::uint8_t>(starts[r] + i));
      set(static_cast<char>(rows[r][i] - 'a' + 'A'), static_cast<std::uint8_t>(starts[r] + i));
    }
  }
  const char* digits = "1234567890";
  const char* shifted = "!@#$%^&*()";
  for (int i = 0; i < 10; ++i) {
    set(digits[i], static_cast<std::uint8_t>(0x02 + i));
    set(shifted[i], static_cast<std::uint8_t>(0x02 + i));
  }
  const struct {
    char plain, shifted;
    std::uint8_t scan;
  } signs[] = {{'-', '_', 0x0C}, {'=', '+', 0x0D},  {'[', '{', 0x1A}, {']', '}', 0x1B},
               {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B},
               {',', '<', 0x33}, {'.', '>', 0x34},  {'/', '?', 0x35}};
  for (const auto& s : signs) {
    set(s.plain, s.scan);
    set(s.shifted, s.scan);
  }
  set(' ', 0x39);
  return t;
}();

}  // namespace

std::uint8_t ScanForCharacter(std::uint8_t ch) {
  if (ch >= 32 && ch <= 126) return kPrintableScan[ch - 32];
  return 0;
}

KeyCode KeyForCharacter(std::uint8_t ch) {
  switch (ch) {
    case 0: return MakeKey(scan::kDigit2, 0);  // Ctrl+2 (Ctrl+@)
    case 8: return MakeKey(scan::kBackspace, 8);
    case 9: return MakeKey(scan::kTab, 9);
    case 13: return MakeKey(scan::kEnter, 13);
    case 27: return MakeKey(scan::kEsc, 27);
    case 28: return MakeKey(0x2B, 28);  // Ctrl+backslash
    case 29: return MakeKey(0x1B, 29);  // Ctrl+]
    case 30: return MakeKey(0x07, 30);  // Ctrl+6
    case 31: return MakeKey(0x0C, 31);  // Ctrl+minus
    case 127: return MakeKey(scan::kBackspace, 127);
    default: break;
  }
  if (ch < 32) return MakeKey(ScanForCharacter(static_cast<std::uint8_t>('a' + ch - 1)), ch);
  if (ch < 127) return MakeKey(ScanForCharacter(ch), ch);
  return MakeKey(0, ch);
}

KeyStroke SpecialStroke(SpecialKey key, std::uint8_t shift_state) {
  KeyStroke s{0, false, key, shift_state};
  if (key == SpecialKey::kBreak) {
    s.key = kCtrlBreakKey;
    s.buffered = true;
  } else if (key == SpecialKey::kPrintScreen && (shift_state & shift::kCtrl)) {
    s.key = MakeKey(scan::kCtrlPrtSc, 0);
    s.buffered = true;
  }
  return s;
}

bool Keyboard::KeyWaiting() {
  Poll();
  return !buffer_.empty();
}

std::optional<KeyCode> Keyboard::TakeKey() {
  Poll();
  if (buffer_.empty()) return std::nullopt;
  const KeyCode k = buffer_.front();
  buffer_.pop_front();
  return k;
}

void Keyboard::FlushBuffer() {
  Poll();
  buffer_.clear();
}

void Keyboard::Deliver(const KeyStroke& stroke) {
  if (hook_ && hook_->OnKey(stroke)) return;
  if (stroke.buffered) buffer_.push_back(stroke.key);
}

}  // namespace machine
