#include "machine/windows/console/console_keys.h"

#include "machine/cp437.h"

namespace machine::windows {
namespace {

// Virtual-key codes (winuser.h), kept here so the mapping is plain data.
namespace vk {
constexpr std::uint16_t kCancel = 0x03, kBack = 0x08, kTab = 0x09, kReturn = 0x0D;
constexpr std::uint16_t kShift = 0x10, kControl = 0x11, kMenu = 0x12, kPause = 0x13;
constexpr std::uint16_t kCapital = 0x14, kEscape = 0x1B;
constexpr std::uint16_t kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24;
constexpr std::uint16_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
constexpr std::uint16_t kSnapshot = 0x2C, kInsert = 0x2D, kDelete = 0x2E;
constexpr std::uint16_t kClear = 0x0C;
constexpr std::uint16_t kLWin = 0x5B, kRWin = 0x5C, kApps = 0x5D;
constexpr std::uint16_t kF1 = 0x70, kF12 = 0x7B, kF24 = 0x87;
constexpr std::uint16_t kNumLock = 0x90, kScroll = 0x91;
constexpr std::uint16_t kLShift = 0xA0, kRMenu = 0xA5;
}  // namespace vk

struct NavCodes {
  std::uint16_t vk;
  std::uint8_t plain, ctrl, alt;
};
constexpr NavCodes kNavKeys[] = {
    {vk::kHome, scan::kHome, scan::kCtrlHome, scan::kAltHome},
    {vk::kUp, scan::kUp, scan::kCtrlUp, scan::kAltUp},
    {vk::kPrior, scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp},
    {vk::kLeft, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft},
    {vk::kClear, scan::kKeypad5, scan::kKeypad5, scan::kKeypad5},
    {vk::kRight, scan::kRight, scan::kCtrlRight, scan::kAltRight},
    {vk::kEnd, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd},
    {vk::kDown, scan::kDown, scan::kCtrlDown, scan::kAltDown},
    {vk::kNext, scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn},
    {vk::kInsert, scan::kIns, scan::kCtrlIns, scan::kAltIns},
    {vk::kDelete, scan::kDel, scan::kCtrlDel, scan::kAltDel},
};

bool IsModifierOnly(std::uint16_t code) {
  return code == vk::kShift || code == vk::kControl || code == vk::kMenu || code == vk::kCapital ||
         code == vk::kLWin || code == vk::kRWin || code == vk::kApps ||
         (code >= vk::kLShift && code <= vk::kRMenu);
}

std::uint8_t FunctionKeyCode(int f, bool shifted, bool ctrl, bool alt) {
  if (f < 10) {
    return static_cast<std::uint8_t>((alt       ? scan::kAltF1
                                      : ctrl    ? scan::kCtrlF1
                                      : shifted ? scan::kShiftF1
                                                : scan::kF1) +
                                     f);
  }
  return static_cast<std::uint8_t>((alt       ? scan::kAltF11
                                    : ctrl    ? scan::kCtrlF11
                                    : shifted ? scan::kShiftF11
                                              : scan::kF11) +
                                   f - 10);
}

// Alt with a character: the extended code of its key, ASCII 0.
KeyCode AltCode(std::uint8_t ch) {
  if (ch >= '1' && ch <= '9') return MakeKey(static_cast<std::uint8_t>(scan::kAlt1 + ch - '1'), 0);
  if (ch == '0') return MakeKey(static_cast<std::uint8_t>(scan::kAlt1 + 9), 0);
  if (ch == '-' || ch == '_') return MakeKey(static_cast<std::uint8_t>(scan::kAlt1 + 10), 0);
  if (ch == '=' || ch == '+') return MakeKey(scan::kAltEquals, 0);
  const std::uint8_t s = ScanForCharacter(ch);
  return s ? MakeKey(s, 0) : kUnmappedKey;
}

}  // namespace

bool StrokeForKey(const ConsoleKey& key, KeyStroke& out) {
  const bool shifted = key.state & key_state::kShift;
  const bool left_alt = key.state & key_state::kLeftAlt;
  const bool right_alt = key.state & key_state::kRightAlt;
  const bool ctrl_held = key.state & (key_state::kLeftCtrl | key_state::kRightCtrl);
  // AltGr arrives as right Alt with (left) Ctrl: a typing key of the layout.
  const bool alt_gr = right_alt || (ctrl_held && left_alt);
  const bool alt = (left_alt || right_alt) && !(alt_gr && key.ch >= 32);
  const bool ctrl = ctrl_held && !(alt_gr && key.ch >= 32);
  const std::uint8_t state = static_cast<std::uint8_t>(
      (shifted ? shift::kLeftShift : 0) | (ctrl ? shift::kCtrl : 0) | (alt ? shift::kAlt : 0));

  switch (key.vk) {
    case vk::kCancel: out = SpecialStroke(SpecialKey::kBreak, state | shift::kCtrl); return true;
    case vk::kPause:
      out = SpecialStroke(ctrl ? SpecialKey::kBreak : SpecialKey::kPause, state);
      return true;
    case vk::kScroll:
      if (!ctrl) return false;
      out = SpecialStroke(SpecialKey::kBreak, state);
      return true;
    case vk::kNumLock:
      if (!ctrl) return false;
      out = SpecialStroke(SpecialKey::kPause, state);
      return true;
    case vk::kSnapshot: out = SpecialStroke(SpecialKey::kPrintScreen, state); return true;
    case vk::kReturn:
      out = Stroke(alt    ? MakeKey(scan::kEnter, 0)
                   : ctrl ? MakeKey(scan::kEnter, 10)
                          : MakeKey(scan::kEnter, 13),
                   state);
      return true;
    case vk::kTab:
      out = Stroke(alt       ? MakeKey(scan::kAltTab, 0)
                   : ctrl    ? MakeKey(scan::kCtrlTab, 0)
                   : shifted ? MakeKey(scan::kTab, 0)
                             : MakeKey(scan::kTab, 9),
                   state);
      return true;
    case vk::kEscape:
      out = Stroke(alt ? MakeKey(scan::kEsc, 0) : MakeKey(scan::kEsc, 27), state);
      return true;
    case vk::kBack:
      out = Stroke(alt    ? MakeKey(scan::kBackspace, 0)
                   : ctrl ? MakeKey(scan::kBackspace, 127)
                          : MakeKey(scan::kBackspace, 8),
                   state);
      return true;
    default: break;
  }
  if (IsModifierOnly(key.vk)) return false;
  if (key.vk >= vk::kF1 && key.vk <= vk::kF12) {
    out = Stroke(MakeKey(FunctionKeyCode(key.vk - vk::kF1, shifted, ctrl, alt), 0), state);
    return true;
  }
  if (key.vk > vk::kF12 && key.vk <= vk::kF24) {
    out = Stroke(kUnmappedKey, state);
    return true;
  }
  // The grey and keypad editing keys; with Num Lock on the keypad types
  // digits, which come as characters below.
  if (key.ch == 0 || (key.state & key_state::kEnhanced)) {
    for (const NavCodes& nav : kNavKeys) {
      if (nav.vk != key.vk) continue;
      out = Stroke(MakeKey(alt ? nav.alt : ctrl ? nav.ctrl : nav.plain, 0), state);
      return true;
    }
  }

  const char16_t ch = key.ch;
  if (ch >= 0xD800 && ch <= 0xDBFF) return false;  // the low half makes the key
  if (ch >= 0xDC00 && ch <= 0xDFFF) {
    out = Stroke(kUnmappedKey, state);  // outside the PC character set
    return true;
  }
  if (ctrl && !alt) {
    // Ctrl+S and Ctrl+P: the pause key and Ctrl+PrtSc of terminals that
    // send neither.
    if (ch == 0x13) {
      out = SpecialStroke(SpecialKey::kPause, state);
      return true;
    }
    if (ch == 0x10) {
      out = SpecialStroke(SpecialKey::kPrintScreen, state);
      return true;
    }
    if (ch == 0 && key.vk == '2') {
      out = Stroke(MakeKey(scan::kDigit2, 0), state);
      return true;
    }
    if (ch > 0 && ch < 32) {
      out = Stroke(KeyForCharacter(static_cast<std::uint8_t>(ch)), state);
      return true;
    }
    if (ch == 0) return false;  // Ctrl with a key that has no control code
  }
  if (ch == 0) {
    out = Stroke(kUnmappedKey, state);
    return true;
  }
  const int pc = UnicodeToCp437(ch);
  if (pc < 0) {
    out = Stroke(kUnmappedKey, state);
    return true;
  }
  const auto code = static_cast<std::uint8_t>(pc);
  if (alt) {
    const std::uint8_t lower = (code >= 'A' && code <= 'Z') ? code - 'A' + 'a' : code;
    out = Stroke(AltCode(lower), state);
    return true;
  }
  out = Stroke(KeyForCharacter(code), state);
  return true;
}

}  // namespace machine::windows
