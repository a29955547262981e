/*
 * Turns terminal input bytes into PC key strokes in two stages. The Parse functions cut one key
 * off the front of the buffered bytes and describe it as a TermKey, a name or character plus
 * modifiers; ToStroke then turns that into a scan code, a character and a shift state. Decode
 * drives both stages over KeyDecoder's tail_, the one piece of state kept between calls. A parser
 * that runs out of bytes answers 0, which leaves the rest in tail_ until Feed brings more or Flush
 * forces a decision.
 */
#include "machine/host/key_decoder.h"

#include <array>

#include "machine/host/cp437.h"

namespace machine::host {
namespace {

// A key as the terminal names it, before it becomes a PC key.
enum class Name : std::uint8_t {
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
  // The gap keeps room for F2 to F11, which FKey and ToStroke reach by arithmetic; a name put
  // between kF1 and kF12 would clash with them.
  kF12 = kF1 + 11,
  kPause,
  kPrintScreen,
  kScrollLock,
  kNumLock,
  // A key did arrive but has no PC counterpart. Unlike kNothing it still yields a stroke,
  // kUnmappedKey.
  kUnmapped,
};

// These three have the same values as the low bits of the terminal's modifier parameter, but
// ModsFromParam still maps them one by one because Meta folds into Alt.
constexpr std::uint8_t kModShift = 1;
constexpr std::uint8_t kModAlt = 2;
constexpr std::uint8_t kModCtrl = 4;

struct TermKey {
  Name name = Name::kNothing;
  char32_t ch = 0;
  std::uint8_t mods = 0;
};

constexpr TermKey Named(Name n, std::uint8_t mods = 0) { return TermKey{n, 0, mods}; }
constexpr TermKey Char(char32_t c, std::uint8_t mods = 0) { return TermKey{Name::kChar, c, mods}; }
// n counts from 1 and must stay within 1 to 12: F12 is kF1 + 11, and 13 would already name kPause.
TermKey FKey(int n, std::uint8_t mods) {
  return Named(static_cast<Name>(static_cast<int>(Name::kF1) + n - 1), mods);
}

// Sequences longer than this are noise: dropped, and decoding goes on.
constexpr std::size_t kMaxSequence = 64;
// Status strings get a larger limit than key sequences; one still without its end mark at this
// size is dropped instead of holding back later keys.
constexpr std::size_t kMaxStatusString = 512;

// xterm's and kitty's modifier parameter: 1 + bits.
std::uint8_t ModsFromParam(int value) {
  // A parameter of 6 gives bits 5, Shift and Ctrl. Zero and negative values count as no modifiers,
  // and bits not tested here, such as kitty's Caps Lock and Num Lock, are ignored.
  if (value < 1) return 0;
  const int bits = value - 1;
  std::uint8_t mods = 0;
  if (bits & 1) mods |= kModShift;
  if (bits & 2) mods |= kModAlt;
  if (bits & 4) mods |= kModCtrl;
  if (bits & 32) mods |= kModAlt;  // kitty's Meta
  return mods;
}

// Takes bytes below 0x20 and 0x7F. The default case undoes what Ctrl does to a letter: 0x03
// becomes 'a' + 2, so Ctrl+C.
TermKey ControlKey(std::uint8_t b) {
  switch (b) {
    case 0x00: return Char('2', kModCtrl);
    case 0x09: return Named(Name::kTab);
    case 0x0D: return Named(Name::kEnter);
    case 0x1B: return Named(Name::kEsc);
    case 0x1C: return Char('\\', kModCtrl);
    case 0x1D: return Char(']', kModCtrl);
    // CharCode turns '6' with Ctrl into character 30 again, and '-' with Ctrl in the next case
    // into 31, so the original control byte survives the round trip.
    case 0x1E: return Char('6', kModCtrl);
    case 0x1F: return Char('-', kModCtrl);
    case 0x7F: return Named(Name::kBackspace);
    default: return Char(static_cast<char32_t>('a' + b - 1), kModCtrl);  // 0x08 is Ctrl+H
  }
}

// A key named by its code: kitty's key numbers and xterm's modifyOtherKeys.
TermKey CodePointKey(long code, std::uint8_t mods) {
  switch (code) {
    case 8:
    case 127: return Named(Name::kBackspace, mods);
    case 9: return Named(Name::kTab, mods);
    case 13: return Named(Name::kEnter, mods);
    case 27: return Named(Name::kEsc, mods);
    case 57359: return Named(Name::kScrollLock, mods);
    case 57360: return Named(Name::kNumLock, mods);
    case 57361: return Named(Name::kPrintScreen, mods);
    case 57362: return Named(Name::kPause, mods);
    case 57358: return Named(Name::kNothing);  // Caps Lock
    default: break;
  }
  // Kitty's keypad digits become ordinary digits: 57404 is '0' + 5, so '5'.
  if (code >= 57399 && code <= 57408) return Char(static_cast<char32_t>('0' + code - 57399), mods);
  if (code >= 57409 && code <= 57427) {
    // The order is the protocol's numbering from 57409 on, so entries cannot be moved: 57414 is
    // index 5, Enter.
    static constexpr std::array<TermKey, 19> kKeypad{
        Char('.'),          Char('/'),           Char('*'),          Char('-'),
        Char('+'),          Named(Name::kEnter), Char('='),          Char(','),
        Named(Name::kLeft), Named(Name::kRight), Named(Name::kUp),   Named(Name::kDown),
        Named(Name::kPgUp), Named(Name::kPgDn),  Named(Name::kHome), Named(Name::kEnd),
        Named(Name::kIns),  Named(Name::kDel),   Named(Name::kBegin)};
    TermKey k = kKeypad[static_cast<std::size_t>(code - 57409)];
    k.mods = mods;
    return k;
  }
  if (code >= 57441 && code <= 57452) return Named(Name::kNothing);  // a modifier key
  // Also catches the -1 that CsiKey passes when the code field is absent, and keeps surrogates
  // from passing as characters.
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return Named(Name::kNothing);
  }
  // Must come after the tests above: the keypad, lock and modifier numbers lie in this same
  // private range and would otherwise all end up unmapped.
  if (code >= 0xE000 && code <= 0xF8FF) return Named(Name::kUnmapped, mods);  // F13.., media
  // Tab, Enter, Esc and code 8 were taken by the switch, so what remains is mostly Ctrl+letter.
  // The Ctrl found by ControlKey is joined with the reported modifiers, not replaced by them.
  if (code < 0x20) {
    TermKey k = ControlKey(static_cast<std::uint8_t>(code));
    k.mods |= mods;
    return k;
  }
  return Char(static_cast<char32_t>(code), mods);
}

// Parameters of a control sequence: fields split by ';', sub-fields by ':'.
struct Params {
  // Fields and sub-fields past these bounds are read over without being stored; Get answers its
  // fallback for them.
  static constexpr int kFields = 4;
  static constexpr int kSub = 3;
  std::array<std::array<long, kSub>, kFields> v{};
  std::array<std::array<bool, kSub>, kFields> given{};
  int count = 0;  // fields present (an empty string has none)
  bool digits_only = true;

  // An empty field counts as not given, so in ";5" field 0 yields the fallback while field 1
  // yields 5.
  long Get(int field, int sub, long fallback) const {
    if (field >= kFields || sub >= kSub || !given[field][sub]) return fallback;
    return v[field][sub];
  }
};

// "1;5:3" gives count 2, v[0][0] = 1, v[1][0] = 5 and v[1][1] = 3: in a key report, Ctrl (5) and a
// release (3).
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
      out.digits_only = false;
    } else if (c == ':') {
      ++sub;
      out.digits_only = false;
    } else if (c >= '0' && c <= '9') {
      if (field < Params::kFields && sub < Params::kSub) {
        long& x = out.v[field][sub];
        // Further digits are ignored once the value reaches 10000000, so it never exceeds
        // 99999999. That prevents overflow here and keeps the cast to int in CsiKey exact.
        if (x < 10000000) x = x * 10 + (c - '0');
        out.given[field][sub] = true;
      }
    } else {
      out.digits_only = false;
    }
  }
  return out;
}

TermKey TildeKey(long number, std::uint8_t mods) {
  switch (number) {
    case 1:
    case 7: return Named(Name::kHome, mods);
    case 2: return Named(Name::kIns, mods);
    case 3: return Named(Name::kDel, mods);
    case 4:
    case 8: return Named(Name::kEnd, mods);
    case 5: return Named(Name::kPgUp, mods);
    case 6: return Named(Name::kPgDn, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return FKey(static_cast<int>(number - 10), mods);
    // The numbering skips 16, hence the different offset: 15 - 10 is F5 and 17 - 11 is F6. It
    // skips 22 as well, so F11 is 23.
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
    case 28: return FKey(5, mods | kModShift);
    case 29: return FKey(6, mods | kModShift);
    case 31: return FKey(7, mods | kModShift);
    case 32: return FKey(8, mods | kModShift);
    case 33: return FKey(9, mods | kModShift);
    case 34: return FKey(10, mods | kModShift);
    default: return Named(Name::kNothing);  // bracketed paste marks and the like
  }
}

TermKey CsiKey(std::string_view param_text, std::string_view inter, char final) {
  if (!inter.empty()) return Named(Name::kNothing);
  // The bytes '<', '=', '>' and '?' at the start mark private sequences, which terminals use for
  // replies and not for keys.
  if (!param_text.empty() && param_text[0] >= 0x3C) return Named(Name::kNothing);  // replies
  const Params p = ParseParams(param_text);
  // Field 1 holds the modifiers and defaults to 1, meaning none: "A" alone is Up, "1;5A" is
  // Ctrl+Up.
  const std::uint8_t mods = ModsFromParam(static_cast<int>(p.Get(1, 0, 1)));
  // The sub-field after the modifiers is the event type. Presses (1) and repeats (2) both go on as
  // keys, so a held key repeats.
  if (p.Get(1, 1, 1) == 3) return Named(Name::kNothing);  // kitty: a key release
  switch (final) {
    case 'A': return Named(Name::kUp, mods);
    case 'B': return Named(Name::kDown, mods);
    case 'C': return Named(Name::kRight, mods);
    case 'D': return Named(Name::kLeft, mods);
    case 'H': return Named(Name::kHome, mods);
    case 'F': return Named(Name::kEnd, mods);
    case 'E': return Named(Name::kBegin, mods);
    case 'P': return FKey(1, mods);
    case 'Q': return FKey(2, mods);
    case 'S': return FKey(4, mods);
    case 'R':
      // F3 with modifiers looks like a cursor position report from row 1;
      // no report is asked for while keys are read.
      if (p.count == 0 || (p.count == 2 && p.Get(0, 0, 1) == 1)) return FKey(3, mods);
      return Named(Name::kNothing);
    // This is the back-tab, so Shift is added even when no modifier parameter came with it.
    case 'Z': return Named(Name::kTab, static_cast<std::uint8_t>(mods | kModShift));
    case 'a': return Named(Name::kUp, kModShift);  // rxvt Shift+arrows
    case 'b': return Named(Name::kDown, kModShift);
    case 'c': return Named(Name::kRight, kModShift);
    case 'd': return Named(Name::kLeft, kModShift);
    case '~':
      // The code is in field 2: "27;5;105~" is Ctrl+I, which stays distinct from Tab although both
      // stand for byte 9.
      if (p.Get(0, 0, 0) == 27) return CodePointKey(p.Get(2, 0, -1), mods);  // modifyOtherKeys
      return TildeKey(p.Get(0, 0, 0), mods);
    // Here the final byte itself carries the modifier: "5^" is Ctrl+PgUp, where "5~" is plain
    // PgUp.
    case '^': return TildeKey(p.Get(0, 0, 0), kModCtrl);  // rxvt
    case '@': return TildeKey(p.Get(0, 0, 0), kModCtrl | kModShift);
    case '$': return TildeKey(p.Get(0, 0, 0), kModShift);
    case 'u': {
      TermKey k = CodePointKey(p.Get(0, 0, -1), mods);
      // Shift with a letter alone only arrives with the all-keys flag.
      if (k.name == Name::kChar && k.mods == kModShift && k.ch >= 'a' && k.ch <= 'z') {
        // "97;2u" becomes a plain 'A' without Shift, the same TermKey that the typed byte 'A'
        // gives.
        k.ch -= 'a' - 'A';
        k.mods = 0;
      }
      return k;
    }
    default: return Named(Name::kNothing);
  }
}

bool IsParam(std::uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and fail
// the range tests. i must be inside s.
std::uint8_t At(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Each Parse* takes one key from the start of s and returns the bytes it
// used, or 0 when s ends inside the key and more bytes may complete it.
// With `final` set no more bytes will come.
std::size_t ParseOne(std::string_view s, bool final, TermKey& k);

// Expects s to begin with ESC [. If nothing follows before the flush, the two bytes are taken as
// Alt+[.
std::size_t ParseCsi(std::string_view s, bool final, TermKey& k) {
  if (s.size() < 3) {
    if (!final) return 0;
    k = Char('[', kModAlt);
    return 2;
  }
  if (s[2] == '[') {  // Linux console F1..F5
    if (s.size() < 4) {
      if (!final) return 0;
      k = Char('[', kModAlt);
      return 2;
    }
    const char c = s[3];
    k = (c >= 'A' && c <= 'E') ? FKey(c - 'A' + 1, 0) : Named(Name::kNothing);
    return 4;
  }
  // From here i passes over parameters, then intermediates, to the final byte, the order a control
  // sequence has.
  std::size_t i = 2;
  while (i < s.size() && IsParam(At(s, i)) && i <= kMaxSequence) ++i;
  const std::size_t params_end = i;
  const std::string_view params = s.substr(2, params_end - 2);
  // rxvt ends Shift+key with '$' after plain digits.
  if (i < s.size() && s[i] == '$' && !params.empty() && ParseParams(params).digits_only) {
    // '$' belongs to the intermediate bytes, so this test must run before the loop below swallows
    // it and waits for a final byte. "5$" is Shift+PgUp; replies with ';' or '?' before the '$'
    // are not digits only and go on as usual.
    k = CsiKey(params, {}, '$');
    return i + 1;
  }
  while (i < s.size() && IsIntermediate(At(s, i)) && i <= kMaxSequence) ++i;
  if (i > kMaxSequence) {
    k = Named(Name::kNothing);
    return i;
  }
  if (i >= s.size()) {
    if (!final) return 0;
    // An unfinished sequence is thrown away whole at the flush, so its digits do not show up as
    // typed characters.
    k = Named(Name::kNothing);
    return s.size();
  }
  if (!IsFinal(At(s, i))) {  // broken off: drop what came, go on from here
    k = Named(Name::kNothing);
    // The offending byte is left unread since it may begin the next key: in ESC [ 1 ESC [ A the
    // first three bytes go and Up is still decoded.
    return i;
  }
  k = CsiKey(params, s.substr(params_end, i - params_end), s[i]);
  return i + 1;
}

std::size_t ParseSs3(std::string_view s, bool final, TermKey& k) {
  // Takes at most three digits, so the parameter below stays under 1000. ESC O 5 P is Ctrl+F1.
  std::size_t i = 2;
  while (i < s.size() && IsDigit(At(s, i)) && i < 5) ++i;
  if (i >= s.size()) {
    if (!final) return 0;
    // Just ESC O is consumed; digits that followed are decoded again as keys of their own.
    k = Char('O', kModAlt);
    return 2;
  }
  int param = 0;
  for (std::size_t j = 2; j < i; ++j) param = param * 10 + (s[j] - '0');
  const std::uint8_t mods = i > 2 ? ModsFromParam(param) : 0;
  const char f = s[i];
  switch (f) {
    case 'A': k = Named(Name::kUp, mods); break;
    case 'B': k = Named(Name::kDown, mods); break;
    case 'C': k = Named(Name::kRight, mods); break;
    case 'D': k = Named(Name::kLeft, mods); break;
    case 'H': k = Named(Name::kHome, mods); break;
    case 'F': k = Named(Name::kEnd, mods); break;
    case 'E': k = Named(Name::kBegin, mods); break;
    case 'P': k = FKey(1, mods); break;
    case 'Q': k = FKey(2, mods); break;
    case 'R': k = FKey(3, mods); break;
    case 'S': k = FKey(4, mods); break;
    case 'a': k = Named(Name::kUp, kModCtrl); break;  // rxvt Ctrl+arrows
    case 'b': k = Named(Name::kDown, kModCtrl); break;
    case 'c': k = Named(Name::kRight, kModCtrl); break;
    case 'd': k = Named(Name::kLeft, kModCtrl); break;
    case 'M': k = Named(Name::kEnter, mods); break;  // application keypad
    case 'I': k = Named(Name::kTab, mods); break;
    case 'X': k = Char('='); break;
    case 'j': k = Char('*'); break;
    case 'k': k = Char('+'); break;
    case 'l': k = Char(','); break;
    case 'm': k = Char('-'); break;
    case 'n': k = Char('.'); break;
    case 'o': k = Char('/'); break;
    default:
      if (f >= 'p' && f <= 'y') {
        // The application keypad's digits run from 'p' to 'y': 'u' is five past 'p', so '5'.
        k = Char(static_cast<char32_t>('0' + f - 'p'));
        break;
      }
      k = Char('O', kModAlt);  // Alt+Shift+O and then whatever follows
      return 2;
  }
  return i + 1;
}

std::size_t ParseUtf8(std::string_view s, bool final, TermKey& k) {
  const std::uint8_t b = At(s, 0);
  std::size_t len;
  char32_t cp;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms. That is why the check
  // after the loop looks at lengths 3 and 4 alone.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
  } else {
    k = Named(Name::kUnmapped);
    return 1;
  }
  for (std::size_t j = 1; j < len; ++j) {
    if (j >= s.size()) {
      if (!final) return 0;
      k = Named(Name::kUnmapped);
      return j;
    }
    const std::uint8_t c = At(s, j);
    // A byte that is no continuation is not consumed, so a broken character costs one unmapped key
    // and the next key stays whole.
    if ((c & 0xC0) != 0x80) {
      k = Named(Name::kUnmapped);
      return j;
    }
    // Each continuation adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    k = Named(Name::kUnmapped);
  } else {
    k = Char(cp);
  }
  return len;
}

std::size_t ParseEscape(std::string_view s, bool final, TermKey& k) {
  if (s.size() < 2) {
    if (!final) return 0;
    k = Named(Name::kEsc);
    return 1;
  }
  const char n = s[1];
  if (n == '[') return ParseCsi(s, final, k);
  if (n == 'O') return ParseSs3(s, final, k);
  if (n == 'P') {
    // A status string (a late reply to a query): ESC P digit ... ESC backslash.
    if (s.size() < 3) {
      if (!final) return 0;
      k = Char('P', kModAlt);
      return 2;
    }
    const std::uint8_t c = At(s, 2);
    // Other bytes after ESC P mean the user pressed Alt+Shift+P; those fall through to the general
    // case at the end.
    if (IsDigit(c) || c == '$' || c == '>') {
      const std::size_t end = s.find("\x1b\\", 3);
      k = Named(Name::kNothing);
      if (end != std::string_view::npos) return end + 2;
      // Waiting ends at the flush or at the size limit, and then everything held is dropped as
      // part of the reply.
      if (!final && s.size() < kMaxStatusString) return 0;
      return s.size();
    }
  }
  if (n == '\x1b') {
    // ESC ESC: Alt with the sequence that the second one starts, or Alt+Esc.
    if (s.size() < 3) {
      if (!final) return 0;
      k = Named(Name::kEsc, kModAlt);
      return 2;
    }
    if (s[2] == '[' || s[2] == 'O') {
      TermKey inner;
      // ESC ESC [ A parses the inner three bytes as Up and returns Alt+Up with four bytes used.
      // The recursion goes one level deep, as the inner text starts with ESC [ or ESC O.
      const std::size_t used = ParseEscape(s.substr(1), final, inner);
      if (used == 0) return 0;
      // Real sequences take at least three bytes, so two or fewer means the inner parse fell back
      // or broke off. Just the first Esc is consumed and the rest is parsed afresh.
      if (used <= 2) {  // no sequence after all: this Esc stands alone
        k = Named(Name::kEsc);
        return 1;
      }
      k = inner;
      if (k.name != Name::kNothing) k.mods |= kModAlt;
      return used + 1;
    }
    k = Named(Name::kEsc, kModAlt);
    return 2;
  }
  // ESC and a key: Alt with that key.
  TermKey inner;
  // The next byte is not ESC here, so ParseOne cannot come back into this function. ESC x is
  // Alt+x, and ESC 0x03 is Ctrl+Alt+C.
  const std::size_t used = ParseOne(s.substr(1), final, inner);
  if (used == 0) return 0;
  k = inner;
  if (k.name != Name::kNothing) k.mods |= kModAlt;
  return used + 1;
}

// s must not be empty, since its first byte picks the parser.
std::size_t ParseOne(std::string_view s, bool final, TermKey& k) {
  const std::uint8_t b = At(s, 0);
  if (b == 0x1B) return ParseEscape(s, final, k);
  if (b < 0x20 || b == 0x7F) {
    k = ControlKey(b);
    return 1;
  }
  if (b < 0x80) {
    k = Char(b);
    return 1;
  }
  return ParseUtf8(s, final, k);
}

// ---- terminal keys to PC keys ----

struct NavCodes {
  // There is no column for Shift: a shifted arrow keeps its plain scan code and shows Shift in the
  // stroke's state alone.
  std::uint8_t plain, ctrl, alt;
};

NavCodes NavFor(Name n) {
  switch (n) {
    case Name::kUp: return {scan::kUp, scan::kCtrlUp, scan::kAltUp};
    case Name::kDown: return {scan::kDown, scan::kCtrlDown, scan::kAltDown};
    case Name::kLeft: return {scan::kLeft, scan::kCtrlLeft, scan::kAltLeft};
    case Name::kRight: return {scan::kRight, scan::kCtrlRight, scan::kAltRight};
    case Name::kHome: return {scan::kHome, scan::kCtrlHome, scan::kAltHome};
    case Name::kEnd: return {scan::kEnd, scan::kCtrlEnd, scan::kAltEnd};
    case Name::kPgUp: return {scan::kPgUp, scan::kCtrlPgUp, scan::kAltPgUp};
    case Name::kPgDn: return {scan::kPgDn, scan::kCtrlPgDn, scan::kAltPgDn};
    case Name::kIns: return {scan::kIns, scan::kCtrlIns, scan::kAltIns};
    case Name::kDel: return {scan::kDel, scan::kCtrlDel, scan::kAltDel};
    default: return {scan::kKeypad5, 0x8F, scan::kNoPcKey};  // keypad 5
  }
}

// Alt wins over Ctrl when both are held, because its branch is tested first.
KeyCode CharCode(char32_t cp, bool alt, bool ctrl, bool shifted) {
  if (cp >= 0x80) {
    if (alt || ctrl) return kUnmappedKey;
    const int code = UnicodeToCp437(cp);
    // Codes below 32 would act as editing keys; the glyph typed is not one.
    if (code < 32) return kUnmappedKey;
    return MakeKey(0, static_cast<std::uint8_t>(code));
  }
  auto ch = static_cast<std::uint8_t>(cp);
  // Alt and Ctrl combinations ignore case, so a capital is folded first to pass the letter test
  // and find the same scan code.
  if (ch >= 'A' && ch <= 'Z' && (alt || ctrl)) ch = static_cast<std::uint8_t>(ch - 'A' + 'a');
  const bool letter = ch >= 'a' && ch <= 'z';
  if (alt) {
    if (letter) return MakeKey(ScanForCharacter(ch), 0);
    if (ch >= '1' && ch <= '9')
      return MakeKey(static_cast<std::uint8_t>(scan::kAlt1 + ch - '1'), 0);
    // The Alt codes follow the top key row: '1' to '9' take kAlt1 to kAlt1 + 8, then come '0' and
    // '-'.
    if (ch == '0') return MakeKey(scan::kAlt1 + 9, 0);
    if (ch == '-') return MakeKey(scan::kAlt1 + 10, 0);
    if (ch == '=') return MakeKey(scan::kAltEquals, 0);
    if (ch == ' ') return MakeKey(scan::kSpace, ' ');
    const std::uint8_t sc = ScanForCharacter(ch);
    // A scan code of 0 is taken to mean that no PC key types this character.
    return sc ? MakeKey(sc, 0) : kUnmappedKey;
  }
  if (ctrl) {
    // Keeping the low five bits gives the control character: 'c' is 0x63, which becomes 3.
    if (letter) return MakeKey(ScanForCharacter(ch), static_cast<std::uint8_t>(ch & 0x1F));
    switch (ch) {
      // Both characters of a US key are accepted, as a terminal may report the shifted or the
      // unshifted one.
      case '2':
      case '@': return MakeKey(scan::kDigit2, 0);
      case ' ': return MakeKey(scan::kSpace, ' ');
      case '6':
      case '^': return KeyForCharacter(30);
      case '-':
      case '_': return KeyForCharacter(31);
      case '[':
      // Esc carries character 27 too, so the scan code is what tells the two keys apart.
      case '{': return MakeKey(0x1A, 27);
      case '\\':
      case '|': return KeyForCharacter(28);
      case ']':
      case '}': return KeyForCharacter(29);
      default: return kUnmappedKey;
    }
  }
  // Reached for letters reported in lower case with Shift set, such as modifyOtherKeys "27;2;97~",
  // which becomes 'A'.
  if (shifted && letter) ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
  if (ch < 32 || ch == 127) return kUnmappedKey;
  return KeyForCharacter(ch);
}

// Returns false and leaves out untouched when the key gives no stroke. Where several modifiers are
// held, Alt is preferred to Ctrl and Ctrl to Shift in choosing the code, while state reports all
// three.
bool ToStroke(const TermKey& k, KeyStroke& out) {
  const bool s = k.mods & kModShift, a = k.mods & kModAlt, c = k.mods & kModCtrl;
  const std::uint8_t state = static_cast<std::uint8_t>(
      (s ? shift::kLeftShift : 0) | (c ? shift::kCtrl : 0) | (a ? shift::kAlt : 0));
  switch (k.name) {
    case Name::kNothing: return false;
    case Name::kChar: out = Stroke(CharCode(k.ch, a, c, s), state); return true;
    case Name::kEnter:
      out = Stroke(a   ? MakeKey(scan::kEnter, 0)
                   : c ? MakeKey(scan::kEnter, 10)
                       : MakeKey(scan::kEnter, 13),
                   state);
      return true;
    case Name::kTab:
      out = Stroke(a   ? MakeKey(scan::kAltTab, 0)
                   : c ? MakeKey(scan::kCtrlTab, 0)
                   : s ? MakeKey(scan::kTab, 0)
                       : MakeKey(scan::kTab, 9),
                   state);
      return true;
    case Name::kEsc:
      out = Stroke(a ? MakeKey(scan::kEsc, 0) : MakeKey(scan::kEsc, 27), state);
      return true;
    case Name::kBackspace:
      out = Stroke(a   ? MakeKey(scan::kBackspace, 0)
                   : c ? MakeKey(scan::kBackspace, 127)
                       : MakeKey(scan::kBackspace, 8),
                   state);
      return true;
    case Name::kPause:
      out = SpecialStroke(c ? SpecialKey::kBreak : SpecialKey::kPause, state);
      return true;
    case Name::kPrintScreen: out = SpecialStroke(SpecialKey::kPrintScreen, state); return true;
    case Name::kScrollLock:
      // Alone the lock key gives no stroke; with Ctrl it is Break, as on older PC keyboards. Num
      // Lock below works the same way for Pause.
      if (!c) return false;
      out = SpecialStroke(SpecialKey::kBreak, state);
      return true;
    case Name::kNumLock:
      if (!c) return false;
      out = SpecialStroke(SpecialKey::kPause, state);
      return true;
    case Name::kUnmapped: out = Stroke(kUnmappedKey, state); return true;
    default: break;
  }
  // Names outside F1 to F12 give f below 0 or above 11 and go on to the navigation keys.
  const int f = static_cast<int>(k.name) - static_cast<int>(Name::kF1);
  if (f >= 0 && f < 12) {
    std::uint8_t code;
    if (f < 10) {
      code = static_cast<std::uint8_t>((a   ? scan::kAltF1
                                        : c ? scan::kCtrlF1
                                        : s ? scan::kShiftF1
                                            : scan::kF1) +
                                       f);
    } else {
      // F11 and F12 have their own base codes, so f is counted again from 10: F12 has f = 11 and
      // gets base + 1.
      code = static_cast<std::uint8_t>((a   ? scan::kAltF11
                                        : c ? scan::kCtrlF11
                                        : s ? scan::kShiftF11
                                            : scan::kF11) +
                                       f - 10);
    }
    out = Stroke(MakeKey(code, 0), state);
    return true;
  }
  const NavCodes nav = NavFor(k.name);
  out = Stroke(MakeKey(a ? nav.alt : c ? nav.ctrl : nav.plain, 0), state);
  return true;
}

void Decode(std::string& tail, bool final, std::vector<KeyStroke>& out) {
  // A view into tail, so tail must not change before the loop is over; the used bytes are erased
  // once at the end for that reason.
  const std::string_view s = tail;
  std::size_t pos = 0;
  while (pos < s.size()) {
    TermKey k;
    const std::size_t used = ParseOne(s.substr(pos), final, k);
    // Happens without final alone: with it set the parsers use at least one byte each time, so a
    // flush empties tail.
    if (used == 0) break;
    KeyStroke stroke;
    if (ToStroke(k, stroke)) out.push_back(stroke);
    pos += used;
  }
  tail.erase(0, pos);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyStroke>& out) {
  // New bytes join the kept ones, so a sequence split between reads still decodes: ESC [ and later
  // A give Up.
  tail_.append(bytes);
  Decode(tail_, false, out);
}

// Calling this too early splits a slow sequence: after ESC [ alone it yields Alt+[, and the late A
// is then typed as a letter.
void KeyDecoder::Flush(std::vector<KeyStroke>& out) { Decode(tail_, true, out); }

std::vector<KeyStroke> DecodeAll(std::string_view bytes) {
  KeyDecoder d;
  std::vector<KeyStroke> out;
  d.Feed(bytes, out);
  d.Flush(out);
  return out;
}

}  // namespace machine::host
