// The PC keyboard's codes as the BIOS keyboard service and the keyboard
// interrupt know them: 16-bit key codes (scan code in the high byte, ASCII
// in the low byte, 0 for an extended key), the shift-state bits, the codes
// at the keyboard's port, and the special keys the BIOS never buffers
// (pause, Ctrl+Break, print screen).
#pragma once
#include <cstdint>

namespace machine {

using KeyCode = std::uint16_t;

constexpr KeyCode MakeKey(std::uint8_t scan, std::uint8_t ascii) {
  return static_cast<KeyCode>(scan << 8 | ascii);
}
constexpr std::uint8_t AsciiOf(KeyCode k) { return static_cast<std::uint8_t>(k & 0xFF); }
constexpr std::uint8_t ScanOf(KeyCode k) { return static_cast<std::uint8_t>(k >> 8); }

// Scan codes and the extended codes (ASCII 0) the BIOS gives for them.
namespace scan {
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kDigit1 = 0x02;  // 1..9, 0 are 0x02..0x0B
inline constexpr std::uint8_t kDigit2 = 0x03;  // Ctrl+2 gives it with ASCII 0
inline constexpr std::uint8_t kMinus = 0x0C;
inline constexpr std::uint8_t kEquals = 0x0D;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;  // Shift+Tab: ASCII 0
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kSpace = 0x39;
inline constexpr std::uint8_t kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kKeypad5 = 0x4C;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kShiftF1 = 0x54;  // Shift F1..F10: 0x54..0x5D
inline constexpr std::uint8_t kCtrlF1 = 0x5E;   // Ctrl F1..F10: 0x5E..0x67
inline constexpr std::uint8_t kAltF1 = 0x68;    // Alt F1..F10: 0x68..0x71
inline constexpr std::uint8_t kCtrlPrtSc = 0x72;
inline constexpr std::uint8_t kCtrlLeft = 0x73;
inline constexpr std::uint8_t kCtrlRight = 0x74;
inline constexpr std::uint8_t kCtrlEnd = 0x75;
inline constexpr std::uint8_t kCtrlPgDn = 0x76;
inline constexpr std::uint8_t kCtrlHome = 0x77;
inline constexpr std::uint8_t kAlt1 = 0x78;  // Alt 1..9, 0, minus, equals: 0x78..0x83
inline constexpr std::uint8_t kAltEquals = 0x83;
inline constexpr std::uint8_t kCtrlPgUp = 0x84;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kShiftF11 = 0x87;
inline constexpr std::uint8_t kShiftF12 = 0x88;
inline constexpr std::uint8_t kCtrlF11 = 0x89;
inline constexpr std::uint8_t kCtrlF12 = 0x8A;
inline constexpr std::uint8_t kAltF11 = 0x8B;
inline constexpr std::uint8_t kAltF12 = 0x8C;
inline constexpr std::uint8_t kCtrlUp = 0x8D;
inline constexpr std::uint8_t kCtrlDown = 0x91;
inline constexpr std::uint8_t kCtrlIns = 0x92;
inline constexpr std::uint8_t kCtrlDel = 0x93;
inline constexpr std::uint8_t kCtrlTab = 0x94;
inline constexpr std::uint8_t kAltHome = 0x97;
inline constexpr std::uint8_t kAltUp = 0x98;
inline constexpr std::uint8_t kAltPgUp = 0x99;
inline constexpr std::uint8_t kAltLeft = 0x9B;
inline constexpr std::uint8_t kAltRight = 0x9D;
inline constexpr std::uint8_t kAltEnd = 0x9F;
inline constexpr std::uint8_t kAltDown = 0xA0;
inline constexpr std::uint8_t kAltPgDn = 0xA1;
inline constexpr std::uint8_t kAltIns = 0xA2;
inline constexpr std::uint8_t kAltDel = 0xA3;
inline constexpr std::uint8_t kAltTab = 0xA5;
// Not a PC scan code: a key the PC keyboard has no code for (a character
// outside the PC character set, a multimedia key).
inline constexpr std::uint8_t kNoPcKey = 0xFF;
}  // namespace scan

inline constexpr KeyCode kUnmappedKey = MakeKey(scan::kNoPcKey, 0);
// What the BIOS buffers for Ctrl+Break.
inline constexpr KeyCode kCtrlBreakKey = 0x0000;

// The PC key that types an ASCII character (US layout): letters and signs
// with their key's scan code, control codes as Ctrl with the letter (8 is
// Backspace, 9 Tab, 13 Enter, 27 Esc, 127 Ctrl+Backspace), codes from 128 on
// as typed on the numeric keypad (scan code 0).
KeyCode KeyForCharacter(std::uint8_t ch);
// The scan code of the key that carries an ASCII character; 0 if none.
std::uint8_t ScanForCharacter(std::uint8_t ch);

// Shift-state bits, as in the BIOS shift-state byte.
namespace shift {
inline constexpr std::uint8_t kRightShift = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kShift = kRightShift | kLeftShift;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;
}  // namespace shift

// Keys that the BIOS handles itself instead of buffering a code.
enum class SpecialKey : std::uint8_t {
  kNone,
  kBreak,        // Ctrl+Break (Ctrl+Pause, Ctrl+ScrollLock)
  kPause,        // the pause key (Pause, Ctrl+NumLock)
  kPrintScreen,  // PrtSc; with Ctrl it switches printer echo
};

// Codes the keyboard sends at its port besides the keys' make codes.
namespace port {
inline constexpr std::uint8_t kExtended = 0xE0;     // prefix of the enhanced keyboard's grey keys
inline constexpr std::uint8_t kPausePrefix = 0xE1;  // prefix of the Pause key
inline constexpr std::uint8_t kRelease = 0x80;      // bit set in a key's release code
inline constexpr std::uint8_t kCtrl = 0x1D;
inline constexpr std::uint8_t kLeftShift = 0x2A;
inline constexpr std::uint8_t kRightShift = 0x36;
inline constexpr std::uint8_t kPrtSc = 0x37;  // also keypad *
inline constexpr std::uint8_t kAlt = 0x38;
inline constexpr std::uint8_t kCapsLock = 0x3A;
inline constexpr std::uint8_t kNumLock = 0x45;     // with Ctrl: the pause key
inline constexpr std::uint8_t kScrollLock = 0x46;  // with Ctrl: Ctrl+Break
inline constexpr std::uint8_t kInsert = 0x52;
}  // namespace port

// One key press as the keyboard interrupt sees it: the codes read at the
// keyboard's port, the shift state, and what the BIOS stores for it.
struct KeyStroke {
  KeyCode key = 0;       // what the BIOS stores, when `buffered`
  bool buffered = true;  // false: the BIOS stores nothing for this key
  SpecialKey special = SpecialKey::kNone;
  std::uint8_t shift = 0;   // shift state at the press
  std::uint8_t prefix = 0;  // 0, or the E0h / E1h code sent first
  std::uint8_t code = 0;    // the make code (release bit for a release)
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// The port code of the key the BIOS stores as `key`: a key's own make code,
// and for the extended codes of shifted keys the make code they come from.
std::uint8_t PortCodeOf(KeyCode key);

// A plain key that the BIOS buffers.
inline KeyStroke Stroke(KeyCode key, std::uint8_t shift_state = 0) {
  return KeyStroke{key, true, SpecialKey::kNone, shift_state, 0, PortCodeOf(key)};
}
// A special key with its port codes and with what the BIOS does for it
// unhooked: Ctrl+Break (E0h 46h, Ctrl held) buffers code 0, Ctrl+PrtSc (E0h
// 37h) buffers its extended code, the pause key (Ctrl+NumLock, 45h; the Pause
// key with its E1h prefix) and PrtSc alone buffer nothing. The pause key
// always holds Ctrl: the Pause key's own Ctrl code comes with it.
KeyStroke SpecialStroke(SpecialKey key, std::uint8_t shift_state);

}  // namespace machine
