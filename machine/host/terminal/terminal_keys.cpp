/*
 * Turns one terminal token into one PC keystroke in two steps. KeyOfToken first names the key as a
 * TermKey, handing control bytes, CSI and SS3 sequences to a decoder each; the decoders share the
 * modifier, tilde-number and final-letter tables. ToStroke then picks the scan code, character and
 * shift state for that TermKey. A key named kNothing passes through both steps and ends as false.
 * Nothing is kept between calls, so the result depends on the token alone.
 */
#include "machine/host/terminal/terminal_keys.h"

#include <array>
#include <optional>

#include "machine/cp437.h"

namespace machine::host {
namespace {

// A key as the terminal names it, before it becomes a PC key.
enum class KeyName : std::uint8_t {
  kNothing,  // no key (a reply, a release, a modifier on its own)
  kChar,
  kEsc,
  kEnter,
  kTab,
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
  // Reserves the ten values between, so the twelve function keys stay contiguous; FKey and
  // ToStroke both do arithmetic on that run.
  kF12 = kF1 + 11,
  kPause,
  kPrintScreen,
  kScrollLock,
  kNumLock,
  // A key was pressed but the PC has none like it: it still yields a stroke, where kNothing yields
  // none.
  kUnmapped,
};

// These bits match the low three of the terminal's modifier parameter once 1 is taken off it.
constexpr std::uint8_t kModShift = 1;
constexpr std::uint8_t kModAlt = 2;
constexpr std::uint8_t kModCtrl = 4;

// `ch` counts only when the name is kChar. A default TermKey is no key at all.
struct TermKey {
  KeyName name = KeyName::kNothing;
  char32_t ch = 0;
  std::uint8_t mods = 0;
};

constexpr TermKey Named(KeyName n, std::uint8_t mods = 0) { return TermKey{n, 0, mods}; }
constexpr TermKey Char(char32_t c, std::uint8_t mods = 0) {
  return TermKey{KeyName::kChar, c, mods};
}
// `n` must be 1 to 12 and is not checked: 13 would land on kPause.
TermKey FKey(int n, std::uint8_t mods) {
  return Named(static_cast<KeyName>(static_cast<int>(KeyName::kF1) + n - 1), mods);
}

// xterm's and kitty's modifier parameter: 1 + bits.
std::uint8_t ModsFromParam(int value) {
  // A 6 gives bits 5, which is Shift and Ctrl. A 0 or a negative value means no modifiers, and
  // bits not tested here, such as kitty's Caps Lock and Num Lock, are dropped so that a lock does
  // not change the key.
  if (value < 1) return 0;
  const int bits = value - 1;
  std::uint8_t mods = 0;
  if (bits & 1) mods |= kModShift;
  if (bits & 2) mods |= kModAlt;
  if (bits & 4) mods |= kModCtrl;
  if (bits & 32) mods |= kModAlt;  // kitty's Meta
  return mods;
}

// Names the key behind a C0 byte or DEL. Ctrl+I, Ctrl+M and Ctrl+[ send the same bytes as Tab,
// Enter and Esc, and are taken as those keys.
TermKey ControlKey(std::uint8_t b) {
  switch (b) {
    case 0x00: return Char('2', kModCtrl);
    case 0x09: return Named(KeyName::kTab);
    case 0x0D: return Named(KeyName::kEnter);
    case 0x1B: return Named(KeyName::kEsc);
    case 0x1C: return Char('\\', kModCtrl);
    case 0x1D: return Char(']', kModCtrl);
    case 0x1E: return Char('6', kModCtrl);
    case 0x1F: return Char('-', kModCtrl);
    case 0x7F: return Named(KeyName::kBackspace);
    // Right for 0x01 to 0x1A only: 0x03 gives 'a' + 2, Ctrl+C. The bytes outside that range have
    // cases of their own above.
    default: return Char(static_cast<char32_t>('a' + b - 1), kModCtrl);  // 0x08 is Ctrl+H
  }
}

// A key named by its code: kitty's key numbers and xterm's modifyOtherKeys.
TermKey CodePointKey(long code, std::uint8_t mods) {
  switch (code) {
    case 8:
    case 127: return Named(KeyName::kBackspace, mods);
    case 9: return Named(KeyName::kTab, mods);
    case 13: return Named(KeyName::kEnter, mods);
    case 27: return Named(KeyName::kEsc, mods);
    case 57359: return Named(KeyName::kScrollLock, mods);
    case 57360: return Named(KeyName::kNumLock, mods);
    case 57361: return Named(KeyName::kPrintScreen, mods);
    case 57362: return Named(KeyName::kPause, mods);
    case 57358: return Named(KeyName::kNothing);  // Caps Lock
    default: break;
  }
  // The keypad digits: 57404 is 5 past the first and gives '5'.
  if (code >= 57399 && code <= 57408) return Char(static_cast<char32_t>('0' + code - 57399), mods);
  if (code >= 57409 && code <= 57427) {
    // In the order of kitty's numbers from 57409, so an entry's place is its meaning: 57414 is
    // index 5, Enter. Adding or moving an entry shifts all that follow it.
    static constexpr std::array<TermKey, 19> kKeypad{Char('.'),
                                                     Char('/'),
                                                     Char('*'),
                                                     Char('-'),
                                                     Char('+'),
                                                     Named(KeyName::kEnter),
                                                     Char('='),
                                                     Char(','),
                                                     Named(KeyName::kLeft),
                                                     Named(KeyName::kRight),
                                                     Named(KeyName::kUp),
                                                     Named(KeyName::kDown),
                                                     Named(KeyName::kPgUp),
                                                     Named(KeyName::kPgDn),
                                                     Named(KeyName::kHome),
                                                     Named(KeyName::kEnd),
                                                     Named(KeyName::kIns),
                                                     Named(KeyName::kDel),
                                                     Named(KeyName::kBegin)};
    TermKey k = kKeypad[static_cast<std::size_t>(code - 57409)];
    // The table's entries carry no modifiers, so those of this press are put on the copy.
    k.mods = mods;
    return k;
  }
  if (code >= 57441 && code <= 57452) return Named(KeyName::kNothing);  // a modifier key
  // Also catches the -1 that CsiKey passes when the sequence gives no code. Surrogates are no
  // characters.
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return Named(KeyName::kNothing);
  }
  // The keypad and modifier codes lie inside this private use range too (57399 is 0xE037), so
  // their tests must come before this one.
  if (code >= 0xE000 && code <= 0xF8FF) return Named(KeyName::kUnmapped, mods);  // F13.., media
  if (code < 0x20) {
    TermKey k = ControlKey(static_cast<std::uint8_t>(code));
    // Added to, not replaced: ControlKey may have set Ctrl itself, as for code 3, which is Ctrl+C.
    k.mods |= mods;
    return k;
  }
  return Char(static_cast<char32_t>(code), mods);
}

// Parameters of a control sequence: fields split by ';', sub-fields by ':'.
struct Params {
  // Room for the deepest look-up CsiKey makes, the third field and the second sub-field. What lies
  // beyond is parsed past and dropped.
  static constexpr int kFields = 4;
  static constexpr int kSub = 3;
  std::array<std::array<long, kSub>, kFields> v{};
  // Tells a parameter left out from one sent as 0, so that Get can use the caller's default for
  // the first alone.
  std::array<std::array<bool, kSub>, kFields> given{};
  // Counts the fields past kFields too, so it can be larger than the arrays.
  int count = 0;  // fields present (an empty string has none)

  long Get(int field, int sub, long fallback) const {
    if (field >= kFields || sub >= kSub || !given[field][sub]) return fallback;
    return v[field][sub];
  }
};

// "1;5:3" gives v[0][0] = 1, v[1][0] = 5, v[1][1] = 3 and a count of 2. Characters other than
// digits and the two separators are skipped.
Params ParseParams(std::string_view p) {
  Params out;
  if (p.empty()) return out;
  int field = 0, sub = 0;
  out.count = 1;
  for (char c : p) {
    if (c == ';') {
      ++field;
      sub = 0;
      ++out.count;
    } else if (c == ':') {
      ++sub;
    } else if (c >= '0' && c <= '9') {
      if (field < Params::kFields && sub < Params::kSub) {
        long& x = out.v[field][sub];
        // Digits stop counting once the value has eight of them, so it stays below 100000000 and
        // fits an int when CsiKey narrows it.
        if (x < 10000000) x = x * 10 + (c - '0');
        out.given[field][sub] = true;
      }
    }
  }
  return out;
}

// Keys numbered before a '~' or one of rxvt's finals. Home and End have two numbers each, as
// terminals differ over them.
TermKey TildeKey(long number, std::uint8_t mods) {
  switch (number) {
    case 1:
    case 7: return Named(KeyName::kHome, mods);
    case 2: return Named(KeyName::kIns, mods);
    case 3: return Named(KeyName::kDel, mods);
    case 4:
    case 8: return Named(KeyName::kEnd, mods);
    case 5: return Named(KeyName::kPgUp, mods);
    case 6: return Named(KeyName::kPgDn, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return FKey(static_cast<int>(number - 10), mods);
    // The numbering leaves out 16, so the offset grows by one here: 15 is F5 and 17 is F6.
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return FKey(static_cast<int>(number - 11), mods);
    case 23: return FKey(11, mods);
    case 24: return FKey(12, mods);
    // rxvt and the Linux console: shifted F3 to F10.
    case 25: return FKey(3, mods | kModShift);
    case 26: return FKey(4, mods | kModShift);
    // 27 and 30 are left out of the numbering as well; CsiKey takes a 27 before '~' for
    // modifyOtherKeys before it comes here.
    case 28: return FKey(5, mods | kModShift);
    case 29: return FKey(6, mods | kModShift);
    case 31: return FKey(7, mods | kModShift);
    case 32: return FKey(8, mods | kModShift);
    case 33: return FKey(9, mods | kModShift);
    case 34: return FKey(10, mods | kModShift);
    default: return Named(KeyName::kNothing);  // bracketed paste marks and the like
  }
}

// The finals CSI and SS3 keys share: the cursor keys, Home, End, keypad 5
// and F1, F2, F4; rxvt's lowercase arrows come with `rxvt_arrow_mods`.
std::optional<TermKey> SharedFinalKey(char final, std::uint8_t mods, std::uint8_t rxvt_arrow_mods) {
  switch (final) {
    case 'A': return Named(KeyName::kUp, mods);
    case 'B': return Named(KeyName::kDown, mods);
    case 'C': return Named(KeyName::kRight, mods);
    case 'D': return Named(KeyName::kLeft, mods);
    case 'H': return Named(KeyName::kHome, mods);
    case 'F': return Named(KeyName::kEnd, mods);
    case 'E': return Named(KeyName::kBegin, mods);
    case 'P': return FKey(1, mods);
    case 'Q': return FKey(2, mods);
    case 'S': return FKey(4, mods);
    // The lowercase finals carry the modifier in the letter itself, so `mods` is not used for
    // them.
    case 'a': return Named(KeyName::kUp, rxvt_arrow_mods);
    case 'b': return Named(KeyName::kDown, rxvt_arrow_mods);
    case 'c': return Named(KeyName::kRight, rxvt_arrow_mods);
    case 'd': return Named(KeyName::kLeft, rxvt_arrow_mods);
    // Empty means the caller should try its own finals, not that there is no key. 'R' is left to
    // the callers because after CSI it may be a cursor report.
    default: return std::nullopt;
  }
}

TermKey CsiKey(std::string_view param_text, std::string_view inter, char final) {
  // rxvt's '$' lies in the range of intermediate bytes, so its case below is reached only when the
  // token carries it as the final.
  if (!inter.empty()) return Named(KeyName::kNothing);
  // From '<' up to '?' a first byte marks a private sequence.
  if (!param_text.empty() && param_text[0] >= 0x3C) return Named(KeyName::kNothing);  // replies
  const Params p = ParseParams(param_text);
  // The modifiers are the second field: "1;5" before 'A' is Ctrl+Up. Left out, it counts as 1, no
  // modifiers.
  const std::uint8_t mods = ModsFromParam(static_cast<int>(p.Get(1, 0, 1)));
  // Tested before the finals are looked at, or a key would be delivered again when let go. A
  // repeat, event 2, goes on like a press.
  if (p.Get(1, 1, 1) == 3) return Named(KeyName::kNothing);            // kitty: a key release
  if (auto key = SharedFinalKey(final, mods, kModShift)) return *key;  // rxvt Shift+arrows
  switch (final) {
    // With no parameters it is plain F3 and "1;2" is Shift+F3, while "5;2" can only be a report
    // and is dropped.
    case 'R':
      // F3 with modifiers looks like a cursor position report from row 1;
      // no report is asked for while keys are read.
      if (p.count == 0 || (p.count == 2 && p.Get(0, 0, 1) == 1)) return FKey(3, mods);
      return Named(KeyName::kNothing);
    case 'Z': return Named(KeyName::kTab, static_cast<std::uint8_t>(mods | kModShift));
    case '~':
      // "27;5;9" before '~' is code 9 with Ctrl, so Ctrl+Tab.
      if (p.Get(0, 0, 0) == 27) return CodePointKey(p.Get(2, 0, -1), mods);  // modifyOtherKeys
      return TildeKey(p.Get(0, 0, 0), mods);
    // rxvt tells the modifier by the final in place of '~': "3^" is Ctrl+Del, "3@" adds Shift, and
    // "3$" is Shift+Del.
    case '^': return TildeKey(p.Get(0, 0, 0), kModCtrl);  // rxvt
    case '@': return TildeKey(p.Get(0, 0, 0), kModCtrl | kModShift);
    case '$': return TildeKey(p.Get(0, 0, 0), kModShift);
    case 'u': {
      TermKey k = CodePointKey(p.Get(0, 0, -1), mods);
      // Shift with a letter alone only arrives with the all-keys flag.
      if (k.name == KeyName::kChar && k.mods == kModShift && k.ch >= 'a' && k.ch <= 'z') {
        // Makes the key equal to a typed capital, which arrives as text with no modifiers.
        k.ch -= 'a' - 'A';
        k.mods = 0;
      }
      return k;
    }
    default: return Named(KeyName::kNothing);
  }
}

// Here a modifier stands alone before the final: "5" before 'P' is Ctrl+F1. The parameters are
// taken to be digits only.
TermKey Ss3Key(std::string_view params, char final) {
  int param = 0;
  for (char digit : params) param = param * 10 + (digit - '0');
  const std::uint8_t mods = params.empty() ? 0 : ModsFromParam(param);
  // The lowercase arrow finals mean Ctrl after SS3 but Shift after CSI, hence the different last
  // argument.
  if (auto key = SharedFinalKey(final, mods, kModCtrl)) return *key;  // rxvt Ctrl+arrows
  switch (final) {
    case 'R': return FKey(3, mods);
    case 'M': return Named(KeyName::kEnter, mods);  // application keypad
    case 'I': return Named(KeyName::kTab, mods);
    case 'X': return Char('=');
    case 'j': return Char('*');
    case 'k': return Char('+');
    case 'l': return Char(',');
    case 'm': return Char('-');
    case 'n': return Char('.');
    case 'o': return Char('/');
    default:
      // The application keypad's digits: 's' is three past 'p' and gives '3'.
      if (final >= 'p' && final <= 'y') return Char(static_cast<char32_t>('0' + final - 'p'));
      return Named(KeyName::kNothing);
  }
}

// The terminal's name for the key a token is, before it becomes a PC key.
TermKey KeyOfToken(const TerminalToken& t) {
  using Kind = TerminalToken::Kind;
  TermKey k;
  switch (t.kind) {
    case Kind::kControl: k = ControlKey(static_cast<std::uint8_t>(t.code)); break;
    case Kind::kText: k = Char(t.code); break;
    // Undecodable text was still typed, so it becomes an unmapped stroke instead of vanishing.
    case Kind::kBadText: k = Named(KeyName::kUnmapped); break;
    case Kind::kEsc: k = Named(KeyName::kEsc); break;
    case Kind::kCsi: k = CsiKey(t.params, t.intermediates, t.final); break;
    case Kind::kConsoleFunction:  // the Linux console's F1 to F5
      k = (t.final >= 'A' && t.final <= 'E') ? FKey(t.final - 'A' + 1, 0)
                                             : Named(KeyName::kNothing);
      break;
    case Kind::kSs3: k = Ss3Key(t.params, t.final); break;
    case Kind::kString:  // a late reply to a query
    case Kind::kNoise: k = Named(KeyName::kNothing); break;
  }
  // An Esc sent just before a key means Alt: Esc and 'x' is Alt+X. A token that is no key stays
  // none.
  if (t.escaped && k.name != KeyName::kNothing) k.mods |= kModAlt;
  return k;
}

// ---- terminal keys to PC keys ----

struct NavCodes {
  // There is no code for Shift: a shifted cursor key has the plain code, and only the shift state
  // tells them apart.
  std::uint8_t plain, ctrl, alt;
};

NavCodes NavFor(KeyName n) {
  switch (n) {
    case KeyName::kUp: return {scan::kUp, scan::kCtrlUp, scan::kAltUp};
    case KeyName::kDown: return {scan::kDown, scan::kCtrlDown, scan::kAltDown};
    case KeyName::kLeft: return {scan::kLeft, scan::kCtrlLeft, scan::kAltLeft};
    case KeyName::kRight: return {scan::kRight, scan::kCtrlRight, scan::kAltRight};
    case KeyName::kHome: return {scan::kHome, scan::kCtrlHome, scan::kAltHome};
    case KeyName::kEnd: return {scan::kEnd, scan::kCtrlEnd, scan::kAltEnd};
    case KeyName::kPgUp: return {scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp};
    case KeyName::kPgDn: return {scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn};
    case KeyName::kIns: return {scan::kIns, scan::kCtrlIns, scan::kAltIns};
    case KeyName::kDel: return {scan::kDel, scan::kCtrlDel, scan::kAltDel};
    // Only kBegin comes here, as ToStroke deals with the other names before it asks.
    default: return {scan::kKeypad5, 0x8F, scan::kNoPcKey};  // keypad 5
  }
}

// Finds the PC key code for a character. Alt is looked at before Ctrl, so with both held the key
// counts as Alt's.
KeyCode CharCode(char32_t cp, bool alt, bool ctrl, bool shifted) {
  if (cp >= 0x80) {
    if (alt || ctrl) return kUnmappedKey;
    const int code = UnicodeToCp437(cp);
    // Codes below 32 would act as editing keys; the glyph typed is not one.
    if (code < 32) return kUnmappedKey;
    // Scan code 0, since such a character has no key of its own: U+00E9 is 0x82 in code page 437
    // and goes in as that character alone.
    return MakeKey(0, static_cast<std::uint8_t>(code));
  }
  auto ch = static_cast<std::uint8_t>(cp);
  // Folds capitals so that the letter tests below need one case; Shift does not change an Alt or
  // Ctrl code.
  if (ch >= 'A' && ch <= 'Z' && (alt || ctrl)) ch = static_cast<std::uint8_t>(ch - 'A' + 'a');
  const bool letter = ch >= 'a' && ch <= 'z';
  if (alt) {
    if (letter) return MakeKey(ScanForCharacter(ch), 0);
    if (ch >= '1' && ch <= '9')
      return MakeKey(static_cast<std::uint8_t>(scan::kAlt1 + ch - '1'), 0);
    // 0 stands after 9 in the top row, so its code follows that of Alt+9, and '-' comes next.
    if (ch == '0') return MakeKey(scan::kAlt1 + 9, 0);
    if (ch == '-') return MakeKey(scan::kAlt1 + 10, 0);
    if (ch == '=') return MakeKey(scan::kAltEquals, 0);
    if (ch == ' ') return MakeKey(scan::kSpace, ' ');
    const std::uint8_t sc = ScanForCharacter(ch);
    // A scan code of 0 means the character is on no PC key.
    return sc ? MakeKey(sc, 0) : kUnmappedKey;
  }
  if (ctrl) {
    // The low five bits of a letter are its control code: 'c' is 0x63 and gives 3.
    if (letter) return MakeKey(ScanForCharacter(ch), static_cast<std::uint8_t>(ch & 0x1F));
    // Both characters on each key are listed, as a terminal may name the key by either.
    // ControlKey's '2', '6', '-', '\\' and ']' come back to their codes here.
    switch (ch) {
      case '2':
      case '@': return MakeKey(scan::kDigit2, 0);
      case ' ': return MakeKey(scan::kSpace, ' ');
      case '6':
      case '^': return KeyForCharacter(30);
      case '-':
      case '_': return KeyForCharacter(31);
      case '[':
      // Reached only when the terminal names the key by its code; the bare byte 0x1B has already
      // been taken as Esc.
      case '{': return MakeKey(0x1A, 27);
      case '\\':
      case '|': return KeyForCharacter(28);
      case ']':
      case '}': return KeyForCharacter(29);
      default: return kUnmappedKey;
    }
  }
  // Only letters are raised. What Shift makes of other keys depends on the layout, so those
  // characters are used as sent.
  if (shifted && letter) ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
  if (ch < 32 || ch == 127) return kUnmappedKey;
  return KeyForCharacter(ch);
}

bool ToStroke(const TermKey& k, KeyStroke& out) {
  const bool shifted = k.mods & kModShift, alt = k.mods & kModAlt, ctrl = k.mods & kModCtrl;
  // The modifier parameter does not tell left Shift from right, so the left one stands for both.
  const std::uint8_t state = static_cast<std::uint8_t>(
      (shifted ? shift::kLeftShift : 0) | (ctrl ? shift::kCtrl : 0) | (alt ? shift::kAlt : 0));
  switch (k.name) {
    case KeyName::kNothing: return false;
    case KeyName::kChar:
      // Most terminals send nothing for Pause and PrtSc: Ctrl+S, the key
      // that stops a terminal's output, is the pause key, and Ctrl+P, DOS's
      // printer echo key, is Ctrl+PrtSc.
      if (ctrl && !alt && (k.ch == 's' || k.ch == 'S')) {
        out = SpecialStroke(SpecialKey::kPause, state);
        return true;
      }
      if (ctrl && !alt && (k.ch == 'p' || k.ch == 'P')) {
        out = SpecialStroke(SpecialKey::kPrintScreen, state);
        return true;
      }
      // Ctrl+Alt+S and Ctrl+Alt+P come here too, and CharCode gives them Alt's code.
      out = Stroke(CharCode(k.ch, alt, ctrl, shifted), state);
      return true;
    case KeyName::kEnter:
      // In this and the keys below Alt outranks Ctrl, and Ctrl outranks Shift where they have
      // codes of their own.
      out = Stroke(alt    ? MakeKey(scan::kEnter, 0)
                   : ctrl ? MakeKey(scan::kEnter, 10)
                          : MakeKey(scan::kEnter, 13),
                   state);
      return true;
    case KeyName::kTab:
      // Shift+Tab keeps Tab's scan code but has character 0 instead of 9, which is how a reader
      // tells them apart.
      out = Stroke(alt       ? MakeKey(scan::kAltTab, 0)
                   : ctrl    ? MakeKey(scan::kCtrlTab, 0)
                   : shifted ? MakeKey(scan::kTab, 0)
                             : MakeKey(scan::kTab, 9),
                   state);
      return true;
    case KeyName::kEsc:
      out = Stroke(alt ? MakeKey(scan::kEsc, 0) : MakeKey(scan::kEsc, 27), state);
      return true;
    case KeyName::kBackspace:
      out = Stroke(alt    ? MakeKey(scan::kBackspace, 0)
                   : ctrl ? MakeKey(scan::kBackspace, 127)
                          : MakeKey(scan::kBackspace, 8),
                   state);
      return true;
    case KeyName::kPause:
      // Ctrl+Pause is Break on a PC keyboard.
      out = SpecialStroke(ctrl ? SpecialKey::kBreak : SpecialKey::kPause, state);
      return true;
    case KeyName::kPrintScreen: out = SpecialStroke(SpecialKey::kPrintScreen, state); return true;
    case KeyName::kScrollLock:
      // Without Ctrl it only toggles a lock, so it gives no stroke; Num Lock below is treated
      // alike.
      if (!ctrl) return false;
      out = SpecialStroke(SpecialKey::kBreak, state);
      return true;
    case KeyName::kNumLock:
      if (!ctrl) return false;
      out = SpecialStroke(SpecialKey::kPause, state);
      return true;
    case KeyName::kUnmapped: out = Stroke(kUnmappedKey, state); return true;
    default: break;
  }
  // The cursor names stand before kF1 in KeyName and come out negative, so they fall through to
  // NavFor.
  const int f = static_cast<int>(k.name) - static_cast<int>(KeyName::kF1);
  if (f >= 0 && f < 12) {
    std::uint8_t code;
    if (f < 10) {
      code = static_cast<std::uint8_t>((alt       ? scan::kAltF1
                                        : ctrl    ? scan::kCtrlF1
                                        : shifted ? scan::kShiftF1
                                                  : scan::kF1) +
                                       f);
    } else {
      // F11 and F12 have a code block apart from F1 to F10, so the index restarts: Shift+F12 has f
      // = 11 and gets kShiftF11 + 1.
      code = static_cast<std::uint8_t>((alt       ? scan::kAltF11
                                        : ctrl    ? scan::kCtrlF11
                                        : shifted ? scan::kShiftF11
                                                  : scan::kF11) +
                                       f - 10);
    }
    out = Stroke(MakeKey(code, 0), state);
    return true;
  }
  const NavCodes nav = NavFor(k.name);
  out = Stroke(MakeKey(alt ? nav.alt : ctrl ? nav.ctrl : nav.plain, 0), state);
  return true;
}

}  // namespace

// On false `stroke` is left as it was, so the result must be tested before the stroke is used.
bool KeyForToken(const TerminalToken& token, KeyStroke& stroke) {
  return ToStroke(KeyOfToken(token), stroke);
}

}  // namespace machine::host
