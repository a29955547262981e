// Named keys with their modifiers as the BIOS stores them: the one table
// both machines' keyboards go through.
#include "machine/native/named_keys.h"

#include <gtest/gtest.h>

namespace {

using machine::KeyStroke;
using machine::MakeKey;
using machine::Modifiers;
using machine::NamedKey;
using machine::SpecialKey;
namespace scan = machine::scan;
namespace shift = machine::shift;

// Tables of key, modifiers and expected outcome drive StrokeForNamedKey, and the result is
// compared as a whole KeyStroke: buffered keys against Stroke, lock and system keys against
// SpecialStroke. Both kinds of expected stroke take their shift state from ShiftStateOf, so the
// last test pins that function on its own, against the shift constants. The modifier sets below
// are shared between the tests.
constexpr Modifiers kNone{};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kAlt{.alt = true};
// All three held at once shows which one wins: Enter with kAll expects character 0, as Alt gives,
// not the 10 of Ctrl, and F1 with kAll expects kAltF1.
constexpr Modifiers kAll{.shift = true, .ctrl = true, .alt = true};
constexpr Modifiers kCtrlShift{.shift = true, .ctrl = true};

// The code packs a scan code and a character through MakeKey; the character is 0 where the
// combination types none.
struct Buffered {
  const char* name;
  NamedKey key;
  Modifiers mods;
  machine::KeyCode code;
};

TEST(NamedKeys, BufferedKeysGiveTheBiosCodes) {
  // Function keys count from F1, so Shift+F10 is kShiftF1 + 9 and Ctrl+F5 is kCtrlF1 + 4. F11 and
  // F12 need constants of their own because their scan codes do not continue that run.
  const Buffered cases[] = {
      {"Enter", NamedKey::kEnter, kNone, MakeKey(scan::kEnter, 13)},
      {"Ctrl+Enter", NamedKey::kEnter, kCtrl, MakeKey(scan::kEnter, 10)},
      {"Alt+Enter", NamedKey::kEnter, kAll, MakeKey(scan::kEnter, 0)},
      {"Tab", NamedKey::kTab, kNone, MakeKey(scan::kTab, 9)},
      {"Shift+Tab", NamedKey::kTab, kShift, MakeKey(scan::kTab, 0)},
      {"Ctrl+Shift+Tab", NamedKey::kTab, kCtrlShift, MakeKey(scan::kCtrlTab, 0)},
      {"Alt+Tab", NamedKey::kTab, kAlt, MakeKey(scan::kAltTab, 0)},
      {"Esc", NamedKey::kEsc, kShift, MakeKey(scan::kEsc, 27)},
      {"Alt+Esc", NamedKey::kEsc, kAlt, MakeKey(scan::kEsc, 0)},
      {"Backspace", NamedKey::kBackspace, kNone, MakeKey(scan::kBackspace, 8)},
      {"Ctrl+Backspace", NamedKey::kBackspace, kCtrl, MakeKey(scan::kBackspace, 127)},
      {"Alt+Backspace", NamedKey::kBackspace, kAlt, MakeKey(scan::kBackspace, 0)},
      {"Shift+Up", NamedKey::kUp, kShift, MakeKey(scan::kUp, 0)},
      {"Ctrl+Left", NamedKey::kLeft, kCtrl, MakeKey(scan::kCtrlLeft, 0)},
      {"Alt+PgDn", NamedKey::kPgDn, kAlt, MakeKey(scan::kAltPgDn, 0)},
      {"Ctrl+Alt+Del", NamedKey::kDel, kAll, MakeKey(scan::kAltDel, 0)},
      {"Ctrl+Ins", NamedKey::kIns, kCtrl, MakeKey(scan::kCtrlIns, 0)},
      {"keypad 5", NamedKey::kBegin, kNone, MakeKey(scan::kKeypad5, 0)},
      {"Ctrl+keypad 5", NamedKey::kBegin, kCtrl, MakeKey(0x8F, 0)},
      {"Alt+keypad 5", NamedKey::kBegin, kAlt, machine::kUnmappedKey},
      {"F1", NamedKey::kF1, kNone, MakeKey(scan::kF1, 0)},
      {"Shift+F10", machine::FunctionKey(10), kShift, MakeKey(scan::kShiftF1 + 9, 0)},
      {"Ctrl+F5", machine::FunctionKey(5), kCtrl, MakeKey(scan::kCtrlF1 + 4, 0)},
      {"Alt+Ctrl+F1", NamedKey::kF1, kAll, MakeKey(scan::kAltF1, 0)},
      {"F11", machine::FunctionKey(11), kNone, MakeKey(scan::kF11, 0)},
      {"Shift+F12", NamedKey::kF12, kShift, MakeKey(scan::kShiftF12, 0)},
      {"Ctrl+F11", machine::FunctionKey(11), kCtrl, MakeKey(scan::kCtrlF11, 0)},
      {"Alt+F12", NamedKey::kF12, kAlt, MakeKey(scan::kAltF12, 0)},
  };
  for (const Buffered& c : cases) {
    KeyStroke s;
    // Alt+keypad 5 must return true as well: its stroke carries kUnmappedKey, which is not the
    // same as having no stroke.
    ASSERT_TRUE(machine::StrokeForNamedKey(c.key, c.mods, s)) << c.name;
    EXPECT_EQ(s, machine::Stroke(c.code, machine::ShiftStateOf(c.mods))) << c.name;
  }
}

TEST(NamedKeys, LockAndSystemKeysAreTheBiosSpecialKeys) {
  const struct {
    const char* name;
    NamedKey key;
    Modifiers mods;
    SpecialKey special;
  } cases[] = {
      {"Pause", NamedKey::kPause, kNone, SpecialKey::kPause},
      {"Ctrl+Pause", NamedKey::kPause, kCtrl, SpecialKey::kBreak},
      {"Ctrl+ScrollLock", NamedKey::kScrollLock, kCtrl, SpecialKey::kBreak},
      {"Ctrl+NumLock", NamedKey::kNumLock, kCtrl, SpecialKey::kPause},
      {"PrtSc", NamedKey::kPrintScreen, kNone, SpecialKey::kPrintScreen},
      {"Ctrl+PrtSc", NamedKey::kPrintScreen, kCtrl, SpecialKey::kPrintScreen},
  };
  for (const auto& c : cases) {
    KeyStroke s;
    ASSERT_TRUE(machine::StrokeForNamedKey(c.key, c.mods, s)) << c.name;
    EXPECT_EQ(s, machine::SpecialStroke(c.special, machine::ShiftStateOf(c.mods))) << c.name;
  }
  KeyStroke s;
  // Without Ctrl these lock keys make no stroke at all: the call returns false, and s is not
  // looked at.
  EXPECT_FALSE(machine::StrokeForNamedKey(NamedKey::kScrollLock, kShift, s));
  EXPECT_FALSE(machine::StrokeForNamedKey(NamedKey::kNumLock, kAlt, s));
}

TEST(NamedKeys, ShiftStateIsTheBiosByte) {
  EXPECT_EQ(machine::ShiftStateOf(kNone), 0);
  EXPECT_EQ(machine::ShiftStateOf(kShift), shift::kLeftShift);
  // Shift is reported as the left shift key, and the three modifiers combine as separate bits.
  EXPECT_EQ(machine::ShiftStateOf(kAll), shift::kLeftShift | shift::kCtrl | shift::kAlt);
}

}  // namespace
