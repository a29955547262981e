/*
 * Finds the stroke for a named key mostly by table. StrokeForNamedKey first answers the keys that
 * give special strokes or none, then picks a row of four codes, from kKeyCodes or computed by
 * FunctionKeyCodes, and takes one column of it by modifier. The table is indexed by the value of
 * NamedKey, so its rows must stay in the order of that enum.
 */
#include "machine/native/named_keys.h"

#include <iterator>

namespace machine {
namespace {

// What the BIOS stores for a key alone, with Shift, with Ctrl, with Alt;
// Alt counts before Ctrl, Ctrl before Shift.
struct Codes {
  // A row fills each column even where a modifier changes nothing, so the choice by modifier needs
  // no exceptions.
  KeyCode plain, shifted, ctrl, alt;
};

// The cursor block and keypad 5: extended codes, Shift changing none.
constexpr Codes Editing(std::uint8_t plain, std::uint8_t ctrl, std::uint8_t alt) {
  return {MakeKey(plain, 0), MakeKey(plain, 0), MakeKey(ctrl, 0), MakeKey(alt, 0)};
}

// By NamedKey, from kEnter to kBegin.
constexpr Codes kKeyCodes[] = {
    {MakeKey(scan::kEnter, 13), MakeKey(scan::kEnter, 13), MakeKey(scan::kEnter, 10),
     MakeKey(scan::kEnter, 0)},
    {MakeKey(scan::kTab, 9), MakeKey(scan::kTab, 0), MakeKey(scan::kCtrlTab, 0),
     MakeKey(scan::kAltTab, 0)},
    {MakeKey(scan::kEsc, 27), MakeKey(scan::kEsc, 27), MakeKey(scan::kEsc, 27),
     MakeKey(scan::kEsc, 0)},
    {MakeKey(scan::kBackspace, 8), MakeKey(scan::kBackspace, 8), MakeKey(scan::kBackspace, 127),
     MakeKey(scan::kBackspace, 0)},
    Editing(scan::kUp, scan::kCtrlUp, scan::kAltUp),
    Editing(scan::kDown, scan::kCtrlDown, scan::kAltDown),
    Editing(scan::kRight, scan::kCtrlRight, scan::kAltRight),
    Editing(scan::kLeft, scan::kCtrlLeft, scan::kAltLeft),
    Editing(scan::kHome, scan::kCtrlHome, scan::kAltHome),
    Editing(scan::kEnd, scan::kCtrlEnd, scan::kAltEnd),
    Editing(scan::kIns, scan::kCtrlIns, scan::kAltIns),
    Editing(scan::kDel, scan::kCtrlDel, scan::kAltDel),
    Editing(scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp),
    Editing(scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn),
    Editing(scan::kKeypad5, 0x8F, scan::kNoPcKey),
};
// Checks the number of rows only: two rows swapped would still compile and give each key the
// other's codes. Note that right comes before left here.
static_assert(std::size(kKeyCodes) == static_cast<std::size_t>(NamedKey::kBegin) + 1);

// F1 to F10 and F11, F12 have a range of codes each for every modifier.
Codes FunctionKeyCodes(int f) {
  // The base is chosen by f, counted from 0: F10 (f = 9) gives f1 + 9, F11 (f = 10) gives f11 + 0.
  const auto code = [f](std::uint8_t f1, std::uint8_t f11) {
    return MakeKey(static_cast<std::uint8_t>(f < 10 ? f1 + f : f11 + f - 10), 0);
  };
  return {code(scan::kF1, scan::kF11), code(scan::kShiftF1, scan::kShiftF11),
          code(scan::kCtrlF1, scan::kCtrlF11), code(scan::kAltF1, scan::kAltF11)};
}

}  // namespace

bool StrokeForNamedKey(NamedKey key, Modifiers mods, KeyStroke& out) {
  const std::uint8_t state = ShiftStateOf(mods);
  switch (key) {
    case NamedKey::kPause:
      out = SpecialStroke(mods.ctrl ? SpecialKey::kBreak : SpecialKey::kPause, state);
      return true;
    case NamedKey::kPrintScreen: out = SpecialStroke(SpecialKey::kPrintScreen, state); return true;
    case NamedKey::kScrollLock:
      // Returns before out is written, so the caller must not use it on false.
      if (!mods.ctrl) return false;
      out = SpecialStroke(SpecialKey::kBreak, state);
      return true;
    case NamedKey::kNumLock:
      if (!mods.ctrl) return false;
      out = SpecialStroke(SpecialKey::kPause, state);
      return true;
    default: break;
  }
  // The keys declared after kF12 have all returned above, so f is 0 to 11 for a function key and
  // negative for a key in the table. A key added after kF12 needs its own case, or it would be
  // taken for a function key.
  const int f = static_cast<int>(key) - static_cast<int>(NamedKey::kF1);
  const Codes codes = f >= 0 ? FunctionKeyCodes(f) : kKeyCodes[static_cast<std::size_t>(key)];
  out = Stroke(mods.alt     ? codes.alt
               : mods.ctrl  ? codes.ctrl
               : mods.shift ? codes.shifted
                            : codes.plain,
               state);
  return true;
}

}  // namespace machine
