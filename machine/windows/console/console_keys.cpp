#include "machine/windows/console/console_keys.h"

#include "machine/native/named_keys.h"
#include "machine/pc/cp437.h"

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

struct VkName {
  std::uint16_t vk;
  NamedKey key;
};
// Keys named whatever the key event's character.
constexpr VkName kNamedKeys[] = {
    {vk::kPause, NamedKey::kPause},     {vk::kScroll, NamedKey::kScrollLock},
    {vk::kNumLock, NamedKey::kNumLock}, {vk::kSnapshot, NamedKey::kPrintScreen},
    {vk::kReturn, NamedKey::kEnter},    {vk::kTab, NamedKey::kTab},
    {vk::kEscape, NamedKey::kEsc},      {vk::kBack, NamedKey::kBackspace},
};
// The grey and keypad editing keys.
constexpr VkName kEditingKeys[] = {
    {vk::kHome, NamedKey::kHome},  {vk::kUp, NamedKey::kUp},       {vk::kPrior, NamedKey::kPgUp},
    {vk::kLeft, NamedKey::kLeft},  {vk::kClear, NamedKey::kBegin}, {vk::kRight, NamedKey::kRight},
    {vk::kEnd, NamedKey::kEnd},    {vk::kDown, NamedKey::kDown},   {vk::kNext, NamedKey::kPgDn},
    {vk::kInsert, NamedKey::kIns}, {vk::kDelete, NamedKey::kDel},
};

const NamedKey* NameOf(std::uint16_t code, const auto& table) {
  for (const VkName& k : table)
    if (k.vk == code) return &k.key;
  return nullptr;
}

bool IsModifierOnly(std::uint16_t code) {
  return code == vk::kShift || code == vk::kControl || code == vk::kMenu || code == vk::kCapital ||
         code == vk::kLWin || code == vk::kRWin || code == vk::kApps ||
         (code >= vk::kLShift && code <= vk::kRMenu);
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
  const Modifiers mods{.shift = shifted, .ctrl = ctrl, .alt = alt};
  const std::uint8_t state = ShiftStateOf(mods);

  // Ctrl+Pause arrives as VK_CANCEL.
  if (key.vk == vk::kCancel)
    return StrokeForNamedKey(NamedKey::kPause, {.shift = shifted, .ctrl = true, .alt = alt}, out);
  if (const NamedKey* named = NameOf(key.vk, kNamedKeys))
    return StrokeForNamedKey(*named, mods, out);
  if (IsModifierOnly(key.vk)) return false;
  if (key.vk >= vk::kF1 && key.vk <= vk::kF12)
    return StrokeForNamedKey(FunctionKey(key.vk - vk::kF1 + 1), mods, out);
  if (key.vk > vk::kF12 && key.vk <= vk::kF24) {
    out = Stroke(kUnmappedKey, state);
    return true;
  }
  // With Num Lock on the keypad types digits, which come as characters below.
  if (key.ch == 0 || (key.state & key_state::kEnhanced)) {
    if (const NamedKey* named = NameOf(key.vk, kEditingKeys))
      return StrokeForNamedKey(*named, mods, out);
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
