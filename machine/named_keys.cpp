/*
 * Turns a named key and the modifiers held with it into one stroke. StrokeForNamedKey settles in
 * its switch the keys that have character codes or special strokes; function keys are then
 * computed from their number, and whatever remains takes an extended code from EditingCodesOf.
 * Where several modifiers are held, Alt wins over Ctrl and Ctrl over Shift, but the shift state
 * passed along is made from the whole of mods.
 */
#include "machine/named_keys.h"

namespace machine {
namespace {

// No member for Shift, since Shift leaves the code of these keys as it is.
struct EditingCodes {
  std::uint8_t plain, ctrl, alt;
};

// The cursor block and keypad 5: the extended code alone, with Ctrl, with
// Alt (keypad 5 has none with Alt).
EditingCodes EditingCodesOf(NamedKey key) {
  switch (key) {
    case NamedKey::kUp: return {scan::kUp, scan::kCtrlUp, scan::kAltUp};
    case NamedKey::kDown: return {scan::kDown, scan::kCtrlDown, scan::kAltDown};
    case NamedKey::kLeft: return {scan::kLeft, scan::kCtrlLeft, scan::kAltLeft};
    case NamedKey::kRight: return {scan::kRight, scan::kCtrlRight, scan::kAltRight};
    case NamedKey::kHome: return {scan::kHome, scan::kCtrlHome, scan::kAltHome};
    case NamedKey::kEnd: return {scan::kEnd, scan::kCtrlEnd, scan::kAltEnd};
    case NamedKey::kPgUp: return {scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp};
    case NamedKey::kPgDn: return {scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn};
    case NamedKey::kIns: return {scan::kIns, scan::kCtrlIns, scan::kAltIns};
    case NamedKey::kDel: return {scan::kDel, scan::kCtrlDel, scan::kAltDel};
    // Keypad 5 has no case of its own, so any key not listed above gets its codes too; callers
    // must settle other keys first.
    default: return {scan::kKeypad5, 0x8F, scan::kNoPcKey};
  }
}

// f counts from 0 for F1. F11 and F12 need bases of their own because their codes do not follow on
// from F10's.
std::uint8_t FunctionKeyCode(int f, Modifiers m) {
  if (f < 10) {
    return static_cast<std::uint8_t>((m.alt     ? scan::kAltF1
                                      : m.ctrl  ? scan::kCtrlF1
                                      : m.shift ? scan::kShiftF1
                                                : scan::kF1) +
                                     f);
  }
  // F12 with Ctrl: f is 11, so the code is kCtrlF11 + 1.
  return static_cast<std::uint8_t>((m.alt     ? scan::kAltF11
                                    : m.ctrl  ? scan::kCtrlF11
                                    : m.shift ? scan::kShiftF11
                                              : scan::kF11) +
                                   f - 10);
}

}  // namespace

bool StrokeForNamedKey(NamedKey key, Modifiers mods, KeyStroke& out) {
  const std::uint8_t state = ShiftStateOf(mods);
  const bool alt = mods.alt, ctrl = mods.ctrl;
  switch (key) {
    case NamedKey::kEnter:
      out = Stroke(alt    ? MakeKey(scan::kEnter, 0)
                   : ctrl ? MakeKey(scan::kEnter, 10)
                          : MakeKey(scan::kEnter, 13),
                   state);
      return true;
    case NamedKey::kTab:
      // Shift matters here, unlike for Enter: it keeps the scan code but drops the character from
      // 9 to 0.
      out = Stroke(alt          ? MakeKey(scan::kAltTab, 0)
                   : ctrl       ? MakeKey(scan::kCtrlTab, 0)
                   : mods.shift ? MakeKey(scan::kTab, 0)
                                : MakeKey(scan::kTab, 9),
                   state);
      return true;
    case NamedKey::kEsc:
      out = Stroke(alt ? MakeKey(scan::kEsc, 0) : MakeKey(scan::kEsc, 27), state);
      return true;
    case NamedKey::kBackspace:
      out = Stroke(alt    ? MakeKey(scan::kBackspace, 0)
                   : ctrl ? MakeKey(scan::kBackspace, 127)
                          : MakeKey(scan::kBackspace, 8),
                   state);
      return true;
    case NamedKey::kPause:
      out = SpecialStroke(ctrl ? SpecialKey::kBreak : SpecialKey::kPause, state);
      return true;
    case NamedKey::kPrintScreen: out = SpecialStroke(SpecialKey::kPrintScreen, state); return true;
    case NamedKey::kScrollLock:
      // Without Ctrl there is no stroke, and out is left untouched.
      if (!ctrl) return false;
      out = SpecialStroke(SpecialKey::kBreak, state);
      return true;
    case NamedKey::kNumLock:
      if (!ctrl) return false;
      out = SpecialStroke(SpecialKey::kPause, state);
      return true;
    default: break;
  }
  // Relies on F1 to F12 being consecutive in NamedKey; a key outside that run gives an f below 0
  // or above 11 and falls through to the editing codes.
  const int f = static_cast<int>(key) - static_cast<int>(NamedKey::kF1);
  if (f >= 0 && f < 12) {
    out = Stroke(MakeKey(FunctionKeyCode(f, mods), 0), state);
    return true;
  }
  const EditingCodes codes = EditingCodesOf(key);
  out = Stroke(MakeKey(alt ? codes.alt : ctrl ? codes.ctrl : codes.plain, 0), state);
  return true;
}

}  // namespace machine
