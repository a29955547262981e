// PC keys by name, and key scripts, for the line input tests.
#pragma once
#include <initializer_list>
#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace line_test {

using machine::KeyCode;
using machine::MakeKey;
namespace scan = machine::scan;

// A key code has the scan code in its high byte and the character in its low byte, so Enter is
// 0x1C0D. Keys that type no character have 0 there, and the scan code alone identifies them.
inline constexpr KeyCode kEnter = MakeKey(scan::kEnter, 13);
inline constexpr KeyCode kBackspace = MakeKey(scan::kBackspace, 8);
inline constexpr KeyCode kTab = MakeKey(scan::kTab, 9);
inline constexpr KeyCode kEsc = MakeKey(scan::kEsc, 27);
inline constexpr KeyCode kLeft = MakeKey(scan::kLeft, 0);
inline constexpr KeyCode kRight = MakeKey(scan::kRight, 0);
inline constexpr KeyCode kUp = MakeKey(scan::kUp, 0);
inline constexpr KeyCode kDown = MakeKey(scan::kDown, 0);
inline constexpr KeyCode kHome = MakeKey(scan::kHome, 0);
inline constexpr KeyCode kEnd = MakeKey(scan::kEnd, 0);
inline constexpr KeyCode kIns = MakeKey(scan::kIns, 0);
inline constexpr KeyCode kDel = MakeKey(scan::kDel, 0);
inline constexpr KeyCode kPgUp = MakeKey(scan::kPgUp, 0);
inline constexpr KeyCode kPgDn = MakeKey(scan::kPgDn, 0);
inline constexpr KeyCode kCtrlLeft = MakeKey(scan::kCtrlLeft, 0);
inline constexpr KeyCode kCtrlRight = MakeKey(scan::kCtrlRight, 0);
inline constexpr KeyCode kCtrlEnd = MakeKey(scan::kCtrlEnd, 0);
inline constexpr KeyCode kCtrlHome = MakeKey(scan::kCtrlHome, 0);
inline constexpr KeyCode kCtrlPgUp = MakeKey(scan::kCtrlPgUp, 0);
inline constexpr KeyCode kCtrlPgDn = MakeKey(scan::kCtrlPgDn, 0);
// Shares its scan code with Enter; the character, 10 instead of 13, is the sole difference.
inline constexpr KeyCode kCtrlEnter = MakeKey(scan::kEnter, 10);
inline constexpr KeyCode kCtrlBackspace = MakeKey(scan::kBackspace, 127);
// Tab's scan code without a character, 0x0F00, where plain Tab is 0x0F09.
inline constexpr KeyCode kShiftTab = MakeKey(scan::kTab, 0);
inline constexpr KeyCode kCtrlPrtSc = MakeKey(scan::kCtrlPrtSc, 0);
inline constexpr KeyCode kCtrl2 = MakeKey(scan::kDigit2, 0);
inline constexpr KeyCode kF1 = MakeKey(scan::kF1, 0);
inline constexpr KeyCode kF10 = MakeKey(scan::kF10, 0);
inline constexpr KeyCode kF12 = MakeKey(scan::kF12, 0);
inline constexpr KeyCode kShiftF1 = MakeKey(scan::kShiftF1, 0);
// The scan codes of Ctrl+F1 and the keys after it run on in order, so adding 4 gives Ctrl+F5. Alt
// with the digits is counted from Alt+1 in the same way.
inline constexpr KeyCode kCtrlF5 = MakeKey(scan::kCtrlF1 + 4, 0);
inline constexpr KeyCode kAltF12 = MakeKey(scan::kAltF12, 0);
// 0x2D is the scan code of the X key; typed plainly it gives 0x2D78.
inline constexpr KeyCode kAltX = MakeKey(0x2D, 0);
inline constexpr KeyCode kAlt5 = MakeKey(scan::kAlt1 + 4, 0);
inline constexpr KeyCode kAltEquals = MakeKey(scan::kAltEquals, 0);
inline constexpr KeyCode kAltLeft = MakeKey(scan::kAltLeft, 0);
inline constexpr KeyCode kCtrlUp = MakeKey(scan::kCtrlUp, 0);
inline constexpr KeyCode kGreyMark = MakeKey(0x48, 224);  // enhanced keyboard's grey Up

// Ctrl with a letter or sign: the control code it types.
inline KeyCode Ctrl(char c) {
  // Letters count from 1, so C gives 3 and Z gives 26. Scripts must use capitals: a lower-case
  // letter falls through to the default and gives key code 0.
  if (c >= 'A' && c <= 'Z') return machine::KeyForCharacter(static_cast<std::uint8_t>(c - 'A' + 1));
  switch (c) {
    case '\\': return machine::KeyForCharacter(28);
    case ']': return machine::KeyForCharacter(29);
    case '6': return machine::KeyForCharacter(30);
    case '-': return machine::KeyForCharacter(31);
    default: return 0;
  }
}

// A key script: text (each byte the key that types it) and named keys.
struct Keys {
  // Converts implicitly so that a script can mix text with named keys. The text ends at its first
  // zero byte, so character 0 cannot be written this way. It is read during construction and not
  // kept, which lets a temporary string's c_str() be passed.
  Keys(const char* text) {  // NOLINT: scripts read as lists of text and keys
    for (const char* p = text; *p; ++p)
      codes.push_back(machine::KeyForCharacter(static_cast<std::uint8_t>(*p)));
  }
  Keys(KeyCode key) : codes{key} {}  // NOLINT
  std::vector<KeyCode> codes;
};

// Joins the parts in order into one flat list, so the editor sees no border between text and named
// keys.
inline std::vector<KeyCode> Script(std::initializer_list<Keys> parts) {
  std::vector<KeyCode> out;
  for (const Keys& k : parts) out.insert(out.end(), k.codes.begin(), k.codes.end());
  return out;
}

}  // namespace line_test
