// Console key events as PC keys: the keys the console reports, with the
// character and the control-key state it gives, and what the BIOS stores.
#include "machine/windows/console/console_keys.h"

#include <gtest/gtest.h>

namespace {

using machine::KeyStroke;
using machine::MakeKey;
using machine::SpecialKey;
using machine::windows::ConsoleKey;
using machine::windows::StrokeForKey;
namespace ks = machine::windows::key_state;
namespace scan = machine::scan;

// The cases use the left-hand Ctrl and Alt; the AltGr case names the right Alt itself.
constexpr std::uint32_t kCtrl = ks::kLeftCtrl;
constexpr std::uint32_t kAlt = ks::kLeftAlt;
constexpr std::uint32_t kShift = ks::kShift;
// Tells the grey cursor keys from the keypad keys that share their virtual key codes.
constexpr std::uint32_t kGrey = ks::kEnhanced;

// A key as virtual key code, character and control-key state, with the scan code and character the
// BIOS would store for it.
struct Buffered {
  const char* name;
  ConsoleKey key;
  machine::KeyCode code;
};

// Checks that the stored character is not simply the console's: Shift+Tab and Alt+x arrive with a
// character but store 0. AltGr+q arrives with Ctrl and Alt held, yet counts as typed text and
// takes scan code 0x03, the one the digit 2 has, not that of Q. A character outside the PC set
// still makes a stroke, with kUnmappedKey as its code.
TEST(ConsoleKeys, BufferedKeysGiveTheBiosCodes) {
  const Buffered cases[] = {
      {"a", {'A', u'a', 0}, MakeKey(0x1E, 'a')},
      {"Shift+a", {'A', u'A', kShift}, MakeKey(0x1E, 'A')},
      {"digit", {'2', u'2', 0}, MakeKey(0x03, '2')},
      {"comma", {0xBC, u',', 0}, MakeKey(0x33, ',')},
      {"Enter", {0x0D, u'\r', 0}, MakeKey(scan::kEnter, 13)},
      {"Ctrl+Enter", {0x0D, u'\n', kCtrl}, MakeKey(scan::kEnter, 10)},
      {"Backspace", {0x08, u'\b', 0}, MakeKey(scan::kBackspace, 8)},
      {"Esc", {0x1B, 0x1B, 0}, MakeKey(scan::kEsc, 27)},
      {"Tab", {0x09, u'\t', 0}, MakeKey(scan::kTab, 9)},
      {"Shift+Tab", {0x09, u'\t', kShift}, MakeKey(scan::kTab, 0)},
      {"grey Left", {0x25, 0, kGrey}, MakeKey(scan::kLeft, 0)},
      {"Ctrl+Right", {0x27, 0, kGrey | kCtrl}, MakeKey(scan::kCtrlRight, 0)},
      {"Ctrl+End", {0x23, 0, kGrey | kCtrl}, MakeKey(scan::kCtrlEnd, 0)},
      {"keypad Home, Num Lock off", {0x24, 0, 0}, MakeKey(scan::kHome, 0)},
      {"Ctrl+keypad 5, Num Lock off", {0x0C, 0, kCtrl}, MakeKey(0x8F, 0)},
      {"grey Del", {0x2E, 0, kGrey}, MakeKey(scan::kDel, 0)},
      {"Ins", {0x2D, 0, kGrey}, MakeKey(scan::kIns, 0)},
      // Num Lock on: the keypad's Del types the decimal point.
      {"keypad point", {0x6E, u'.', 0}, MakeKey(0x34, '.')},
      {"F1", {0x70, 0, 0}, MakeKey(scan::kF1, 0)},
      {"Shift+F10", {0x79, 0, kShift}, MakeKey(scan::kShiftF1 + 9, 0)},
      {"Alt+F12", {0x7B, 0, kAlt}, MakeKey(scan::kAltF12, 0)},
      {"Alt+x", {'X', u'x', kAlt}, MakeKey(0x2D, 0)},
      {"Alt+1", {'1', u'1', kAlt}, MakeKey(scan::kAlt1, 0)},
      {"Ctrl+C", {'C', 0x03, kCtrl}, MakeKey(0x2E, 3)},
      {"Ctrl+2", {'2', 0, kCtrl}, MakeKey(scan::kDigit2, 0)},
      {"AltGr+q types @", {'Q', u'@', ks::kRightAlt | kCtrl}, MakeKey(0x03, '@')},
      {"e acute in the PC set", {0xDE, u'\u00e9', 0}, MakeKey(0, 0x82)},
      {"outside the PC set", {'A', u'\u0101', 0}, machine::kUnmappedKey},
  };
  for (const Buffered& c : cases) {
    KeyStroke s;
    // Stops the test at the first key without a stroke, since the fields checked below would then
    // mean nothing.
    ASSERT_TRUE(StrokeForKey(c.key, s)) << c.name;
    EXPECT_TRUE(s.buffered) << c.name;
    EXPECT_EQ(s.special, SpecialKey::kNone) << c.name;
    EXPECT_EQ(s.key, c.code) << c.name << std::hex << ": got " << s.key;
  }
}

// A key that must come out as a special action; the test on these does not look at the buffered
// code.
struct Special {
  const char* name;
  ConsoleKey key;
  SpecialKey special;
};

// Several keys lead to the same action: Pause, Ctrl+NumLock and Ctrl+S all give kPause. The last
// two cases are recognised as the letter with Ctrl, so they work where the dedicated key is not to
// be had.
TEST(ConsoleKeys, TheBiosKeysAndTheirFallbacks) {
  const Special cases[] = {
      {"Pause", {0x13, 0, 0}, SpecialKey::kPause},
      {"Ctrl+NumLock", {0x90, 0, kCtrl | kGrey}, SpecialKey::kPause},
      {"Ctrl+Pause (VK_CANCEL)", {0x03, 0, kCtrl | kGrey}, SpecialKey::kBreak},
      {"Ctrl+ScrollLock", {0x91, 0, kCtrl}, SpecialKey::kBreak},
      {"PrtSc", {0x2C, 0, kGrey}, SpecialKey::kPrintScreen},
      {"Ctrl+S", {'S', 0x13, kCtrl}, SpecialKey::kPause},
      {"Ctrl+P", {'P', 0x10, kCtrl}, SpecialKey::kPrintScreen},
  };
  for (const Special& c : cases) {
    KeyStroke s;
    ASSERT_TRUE(StrokeForKey(c.key, s)) << c.name;
    EXPECT_EQ(s.special, c.special) << c.name;
  }
  // The table above compares only the action, so the shift state is checked here; a key hook may
  // rely on it to recognise Ctrl+Break.
  KeyStroke ctrl_break;
  ASSERT_TRUE(StrokeForKey({0x03, 0, kCtrl}, ctrl_break));
  EXPECT_TRUE(ctrl_break.shift & machine::shift::kCtrl) << "Ctrl+Break holds Ctrl";
}

// The counterpart of the tables above. Num Lock and Scroll Lock have the same key codes as in the
// special cases, and only the missing Ctrl makes them silent. Half a surrogate pair gives no
// stroke at all, unlike a whole character outside the PC set, and Ctrl+1 gives none although
// Ctrl+2 does.
TEST(ConsoleKeys, KeysThePcBuffersNothingForGiveNoStroke) {
  const ConsoleKey none[] = {
      {0x10, 0, kShift},  // Shift alone
      {0x11, 0, kCtrl},   // Ctrl alone
      {0x12, 0, kAlt},    // Alt alone
      {0x14, 0, 0},       // Caps Lock
      {0x90, 0, kGrey},   // Num Lock without Ctrl
      {0x91, 0, 0},       // Scroll Lock without Ctrl
      {'A', 0xD83D, 0},   // a surrogate pair's first half
      {'1', 0, kCtrl},    // Ctrl+1 has no code
  };
  for (const ConsoleKey& k : none) {
    KeyStroke s;
    // The character is cast to int so that a failure prints its number, in hex like the key code.
    EXPECT_FALSE(StrokeForKey(k, s)) << std::hex << k.vk << " " << int(k.ch);
  }
}

}  // namespace
