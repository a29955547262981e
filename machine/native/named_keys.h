// The PC keys that type no character, by name, as a host's keyboard reports
// them, and what the BIOS makes of each with the modifiers held.
#pragma once
#include <cstdint>

#include "machine/keyboard.h"

namespace machine {

enum class NamedKey : std::uint8_t {
  kEnter,
  kTab,
  kEsc,
  kBackspace,
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kIns,
  kDel,
  kPgUp,
  kPgDn,
  kBegin,  // keypad 5 without Num Lock
  kF1,     // kF1 + n for F(n+1), up to F12
  kF12 = kF1 + 11,
  kPause,
  kPrintScreen,
  kScrollLock,
  kNumLock,
};

constexpr NamedKey FunctionKey(int n) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 1);
}

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The BIOS shift-state byte for the modifiers (Shift as the left one).
constexpr std::uint8_t ShiftStateOf(Modifiers m) {
  return static_cast<std::uint8_t>((m.shift ? shift::kLeftShift : 0) | (m.ctrl ? shift::kCtrl : 0) |
                                   (m.alt ? shift::kAlt : 0));
}

// The stroke for a named key held with `mods`: Alt before Ctrl before Shift
// where the key has a code for each; Pause with Ctrl is Ctrl+Break, Scroll
// Lock with Ctrl Ctrl+Break, Num Lock with Ctrl the pause key. False for
// Scroll Lock and Num Lock without Ctrl, which the PC neither buffers nor
// handles.
bool StrokeForNamedKey(NamedKey key, Modifiers mods, KeyStroke& out);

}  // namespace machine
