/*
 * Translates between the character a key types, the BIOS key code that pairs it with a scan code,
 * and the code seen at the keyboard port. KeyForCharacter goes from character to key through a US
 * layout table, and PortCodeOf goes from key to port code, folding shifted, Ctrl and Alt variants
 * back onto the physical key. SpecialStroke builds whole strokes for Break, Pause and Print
 * Screen. The functions keep no state between calls.
 */
#include "machine/pc/bios_keys.h"

#include <array>

namespace machine {
namespace {

// Scan codes of the US keyboard for ASCII 32..126.
constexpr std::array<std::uint8_t, 95> kPrintableScan = [] {
  std::array<std::uint8_t, 95> t{};
  // Only characters 32 to 126 fit; any other would index outside the table and, as it is built at
  // compile time, stop the build.
  const auto set = [&](char c, std::uint8_t s) { t[static_cast<unsigned char>(c) - 32] = s; };
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const std::uint8_t starts[] = {0x10, 0x1E, 0x2C};
  // Scan codes run on along each letter row, so 'e' and 'E', third in the first row, both get
  // 0x12.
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
  // Only 1 to 26 are left below 32, the Ctrl+letter codes: 3 becomes 'c', whose scan is 0x2E.
  if (ch < 32) return MakeKey(ScanForCharacter(static_cast<std::uint8_t>('a' + ch - 1)), ch);
  if (ch < 127) return MakeKey(ScanForCharacter(ch), ch);
  return MakeKey(0, ch);
}

std::uint8_t PortCodeOf(KeyCode key) {
  const std::uint8_t s = ScanOf(key);
  // These codes are already the physical key's own; the tests below see only the higher ones.
  if (s < scan::kShiftF1) return s;
  // The shifted, Ctrl and Alt function keys are three runs of ten: an offset of 13 leaves 3, which
  // gives F4.
  if (s <= scan::kAltF1 + 9)
    return static_cast<std::uint8_t>(scan::kF1 + (s - scan::kShiftF1) % 10);
  switch (s) {
    case scan::kCtrlPrtSc: return port::kPrtSc;
    case scan::kCtrlLeft: return scan::kLeft;
    case scan::kCtrlRight: return scan::kRight;
    case scan::kCtrlEnd: return scan::kEnd;
    case scan::kCtrlPgDn: return scan::kPgDn;
    case scan::kCtrlHome: return scan::kHome;
    case scan::kCtrlPgUp: return scan::kPgUp;
    case scan::kF11:
    case scan::kShiftF11:
    case scan::kCtrlF11:
    case scan::kAltF11: return 0x57;
    case scan::kF12:
    case scan::kShiftF12:
    case scan::kCtrlF12:
    case scan::kAltF12: return 0x58;
    case scan::kCtrlTab:
    case scan::kAltTab: return scan::kTab;
    default: break;
  }
  if (s >= scan::kAlt1 && s <= scan::kAltEquals) {
    return static_cast<std::uint8_t>(scan::kDigit1 + s - scan::kAlt1);
  }
  // Ctrl and Alt with the cursor block: 8Dh..93h and 97h..A3h follow the
  // keypad's own order from 48h and from 47h.
  if (s >= scan::kCtrlUp && s <= scan::kCtrlDel) {
    // A table, because this run leaves out Left and Right, handled above, so no fixed offset fits.
    // It needs one entry for each code in the range.
    static constexpr std::uint8_t kCtrlPad[] = {scan::kUp,   0x4A,       scan::kKeypad5, 0x4E,
                                                scan::kDown, scan::kIns, scan::kDel};
    return kCtrlPad[s - scan::kCtrlUp];
  }
  if (s >= scan::kAltHome && s <= scan::kAltDel) {
    return static_cast<std::uint8_t>(scan::kHome + s - scan::kAltHome);
  }
  return 0;  // no PC key
}

KeyStroke SpecialStroke(SpecialKey key, std::uint8_t shift_state) {
  // Starts with no key and nothing buffered. Pause and a plain Print Screen stay that way and
  // carry port codes alone, while Break and Pause add Ctrl to the shift state even if the caller's
  // lacks it.
  KeyStroke s{0, false, key, shift_state, 0, 0};
  switch (key) {
    case SpecialKey::kBreak:
      s.key = kCtrlBreakKey;
      s.buffered = true;
      s.shift |= shift::kCtrl;
      s.prefix = port::kExtended;
      s.code = port::kScrollLock;
      break;
    case SpecialKey::kPause:
      s.shift |= shift::kCtrl;
      s.prefix = port::kPausePrefix;
      s.code = port::kNumLock;
      break;
    case SpecialKey::kPrintScreen:
      s.prefix = port::kExtended;
      s.code = port::kPrtSc;
      if (shift_state & shift::kCtrl) {
        s.key = MakeKey(scan::kCtrlPrtSc, 0);
        s.buffered = true;
      }
      break;
    case SpecialKey::kNone: break;
  }
  return s;
}

}  // namespace machine
