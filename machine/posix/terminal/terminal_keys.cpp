#include "machine/posix/terminal/terminal_keys.h"

#include <array>
#include <string>
#include <string_view>

#include "machine/native/named_keys.h"
#include "machine/pc/cp437.h"

namespace machine::posix {
namespace {

// A key as the terminal names it, before it becomes a PC key.
enum class KeyKind : std::uint8_t {
  kNothing,  // no key (a reply, a release, a modifier on its own)
  kChar,
  kNamed,
  kUnmapped,  // a key the PC has no code for (F13 on, media keys)
};

constexpr std::uint8_t kModShift = 1;
constexpr std::uint8_t kModAlt = 2;
constexpr std::uint8_t kModCtrl = 4;

struct TermKey {
  KeyKind kind = KeyKind::kNothing;
  NamedKey name = NamedKey::kEnter;
  char32_t ch = 0;
  std::uint8_t mods = 0;
};

constexpr TermKey Named(NamedKey n, std::uint8_t mods = 0) {
  return TermKey{KeyKind::kNamed, n, 0, mods};
}
constexpr TermKey Char(char32_t c, std::uint8_t mods = 0) {
  return TermKey{KeyKind::kChar, NamedKey::kEnter, c, mods};
}
constexpr TermKey FKey(int n, std::uint8_t mods = 0) { return Named(FunctionKey(n), mods); }
constexpr TermKey Unmapped(std::uint8_t mods = 0) {
  return TermKey{KeyKind::kUnmapped, NamedKey::kEnter, 0, mods};
}
constexpr TermKey kNoKey{};
constexpr std::uint8_t kCtrlShift = kModCtrl | kModShift;

// xterm's and kitty's modifier parameter: 1 + bits.
std::uint8_t ModsFromParam(long value) {
  if (value < 1) return 0;
  const long bits = value - 1;
  std::uint8_t mods = 0;
  if (bits & 1) mods |= kModShift;
  if (bits & 2) mods |= kModAlt;
  if (bits & 4) mods |= kModCtrl;
  if (bits & 32) mods |= kModAlt;  // kitty's Meta
  return mods;
}

// ---- the tables ----

// Control bytes: Ctrl with the letter, but for these.
struct ControlForm {
  std::uint8_t byte;
  TermKey key;
};
constexpr ControlForm kControlForms[] = {
    {0x00, Char('2', kModCtrl)},         {0x09, Named(NamedKey::kTab)},
    {0x0D, Named(NamedKey::kEnter)},     {0x1B, Named(NamedKey::kEsc)},
    {0x1C, Char('\\', kModCtrl)},        {0x1D, Char(']', kModCtrl)},
    {0x1E, Char('6', kModCtrl)},         {0x1F, Char('-', kModCtrl)},
    {0x7F, Named(NamedKey::kBackspace)},
};

// How a form's first parameter is matched.
constexpr int kPlain = -1;  // none, or 1 before the modifier parameter
constexpr int kBare = -2;   // no parameters at all
// SS3 forms take their digits as the modifier parameter.

struct KeyForm {
  TerminalToken::Kind kind;
  char final;
  int number;  // kPlain, kBare, or the first parameter itself
  TermKey key;
  bool outside_kitty = false;  // a form that means another key under kitty's protocol
};

using K = TerminalToken::Kind;
constexpr KeyForm kKeyForms[] = {
    // xterm, VTE, tmux, kitty, foot: cursor keys, Home, End, keypad 5, F1-F4.
    {K::kCsi, 'A', kPlain, Named(NamedKey::kUp)},
    {K::kCsi, 'B', kPlain, Named(NamedKey::kDown)},
    {K::kCsi, 'C', kPlain, Named(NamedKey::kRight)},
    {K::kCsi, 'D', kPlain, Named(NamedKey::kLeft)},
    {K::kCsi, 'H', kPlain, Named(NamedKey::kHome)},
    {K::kCsi, 'F', kPlain, Named(NamedKey::kEnd)},
    {K::kCsi, 'E', kPlain, Named(NamedKey::kBegin)},
    // st outside the keypad's application mode: ESC [ P is Delete; under
    // kitty's protocol (kitty, foot) it is F1.
    {K::kCsi, 'P', kBare, Named(NamedKey::kDel), true},
    {K::kCsi, 'P', kPlain, FKey(1)},
    {K::kCsi, 'Q', kPlain, FKey(2)},
    // Modified F3; CSI row ; col R is a cursor report, told apart first.
    {K::kCsi, 'R', kPlain, FKey(3)},
    {K::kCsi, 'S', kPlain, FKey(4)},
    {K::kCsi, 'Z', kPlain, Named(NamedKey::kTab, kModShift)},
    // rxvt's Shift+arrows.
    {K::kCsi, 'a', kBare, Named(NamedKey::kUp, kModShift)},
    {K::kCsi, 'b', kBare, Named(NamedKey::kDown, kModShift)},
    {K::kCsi, 'c', kBare, Named(NamedKey::kRight, kModShift)},
    {K::kCsi, 'd', kBare, Named(NamedKey::kLeft, kModShift)},
    // st outside the keypad's application mode.
    {K::kCsi, 'h', 4, Named(NamedKey::kIns)},
    {K::kCsi, 'l', 4, Named(NamedKey::kIns, kModShift)},
    {K::kCsi, 'L', kBare, Named(NamedKey::kIns, kModCtrl)},
    {K::kCsi, 'J', kBare, Named(NamedKey::kEnd, kModCtrl)},
    {K::kCsi, 'K', kBare, Named(NamedKey::kEnd, kModShift)},
    {K::kCsi, 'J', 2, Named(NamedKey::kHome, kModShift)},
    {K::kCsi, 'K', 2, Named(NamedKey::kDel, kModShift)},
    // Application cursor keys and keypad.
    {K::kSs3, 'A', kPlain, Named(NamedKey::kUp)},
    {K::kSs3, 'B', kPlain, Named(NamedKey::kDown)},
    {K::kSs3, 'C', kPlain, Named(NamedKey::kRight)},
    {K::kSs3, 'D', kPlain, Named(NamedKey::kLeft)},
    {K::kSs3, 'H', kPlain, Named(NamedKey::kHome)},
    {K::kSs3, 'F', kPlain, Named(NamedKey::kEnd)},
    {K::kSs3, 'E', kPlain, Named(NamedKey::kBegin)},
    {K::kSs3, 'P', kPlain, FKey(1)},
    {K::kSs3, 'Q', kPlain, FKey(2)},
    {K::kSs3, 'R', kPlain, FKey(3)},
    {K::kSs3, 'S', kPlain, FKey(4)},
    {K::kSs3, 'a', kPlain, Named(NamedKey::kUp, kModCtrl)},  // rxvt's Ctrl+arrows
    {K::kSs3, 'b', kPlain, Named(NamedKey::kDown, kModCtrl)},
    {K::kSs3, 'c', kPlain, Named(NamedKey::kRight, kModCtrl)},
    {K::kSs3, 'd', kPlain, Named(NamedKey::kLeft, kModCtrl)},
    {K::kSs3, 'M', kPlain, Named(NamedKey::kEnter)},
    {K::kSs3, 'I', kPlain, Named(NamedKey::kTab)},
    {K::kSs3, 'X', kPlain, Char('=')},
    {K::kSs3, 'j', kPlain, Char('*')},
    {K::kSs3, 'k', kPlain, Char('+')},
    {K::kSs3, 'l', kPlain, Char(',')},
    {K::kSs3, 'm', kPlain, Char('-')},
    {K::kSs3, 'n', kPlain, Char('.')},
    {K::kSs3, 'o', kPlain, Char('/')},
    {K::kSs3, 'p', kPlain, Char('0')},
    {K::kSs3, 'q', kPlain, Char('1')},
    {K::kSs3, 'r', kPlain, Char('2')},
    {K::kSs3, 's', kPlain, Char('3')},
    {K::kSs3, 't', kPlain, Char('4')},
    {K::kSs3, 'u', kPlain, Char('5')},
    {K::kSs3, 'v', kPlain, Char('6')},
    {K::kSs3, 'w', kPlain, Char('7')},
    {K::kSs3, 'x', kPlain, Char('8')},
    {K::kSs3, 'y', kPlain, Char('9')},
    // The Linux console's F1 to F5.
    {K::kConsoleFunction, 'A', kBare, FKey(1)},
    {K::kConsoleFunction, 'B', kBare, FKey(2)},
    {K::kConsoleFunction, 'C', kBare, FKey(3)},
    {K::kConsoleFunction, 'D', kBare, FKey(4)},
    {K::kConsoleFunction, 'E', kBare, FKey(5)},
};

// The keys named by number before '~' (and rxvt's '^', '@', '$').
struct NumberedKey {
  int number;
  TermKey key;
};
constexpr NumberedKey kNumberedKeys[] = {
    {1, Named(NamedKey::kHome)},
    {2, Named(NamedKey::kIns)},
    {3, Named(NamedKey::kDel)},
    {4, Named(NamedKey::kEnd)},
    {5, Named(NamedKey::kPgUp)},
    {6, Named(NamedKey::kPgDn)},
    {7, Named(NamedKey::kHome)},
    {8, Named(NamedKey::kEnd)},
    {11, FKey(1)},
    {12, FKey(2)},
    {13, FKey(3)},
    {14, FKey(4)},
    {15, FKey(5)},
    {17, FKey(6)},
    {18, FKey(7)},
    {19, FKey(8)},
    {20, FKey(9)},
    {21, FKey(10)},
    {23, FKey(11)},
    {24, FKey(12)},
    // rxvt and the Linux console: shifted F3 to F10.
    {25, FKey(3, kModShift)},
    {26, FKey(4, kModShift)},
    {28, FKey(5, kModShift)},
    {29, FKey(6, kModShift)},
    {31, FKey(7, kModShift)},
    {32, FKey(8, kModShift)},
    {33, FKey(9, kModShift)},
    {34, FKey(10, kModShift)},
};

// The finals after a key's number, and the modifiers each carries: '~'
// takes them from the second parameter, rxvt's others stand for them.
struct NumberedFinal {
  char final;
  std::uint8_t mods;
  bool mods_from_param;
};
constexpr NumberedFinal kNumberedFinals[] = {
    {'~', 0, true}, {'^', kModCtrl, false}, {'@', kCtrlShift, false}, {'$', kModShift, false}};

// Keys named by code (kitty's key numbers, xterm's modifyOtherKeys) that
// are no characters.
struct CodeKey {
  long code;
  TermKey key;
};
constexpr CodeKey kCodeKeys[] = {
    {8, Named(NamedKey::kBackspace)},
    {127, Named(NamedKey::kBackspace)},
    {9, Named(NamedKey::kTab)},
    {13, Named(NamedKey::kEnter)},
    {27, Named(NamedKey::kEsc)},
    {57358, kNoKey},  // Caps Lock
    {57359, Named(NamedKey::kScrollLock)},
    {57360, Named(NamedKey::kNumLock)},
    {57361, Named(NamedKey::kPrintScreen)},
    {57362, Named(NamedKey::kPause)},
    // The keypad, 57399 on: digits, then signs and the navigation keys.
    {57399, Char('0')},
    {57400, Char('1')},
    {57401, Char('2')},
    {57402, Char('3')},
    {57403, Char('4')},
    {57404, Char('5')},
    {57405, Char('6')},
    {57406, Char('7')},
    {57407, Char('8')},
    {57408, Char('9')},
    {57409, Char('.')},
    {57410, Char('/')},
    {57411, Char('*')},
    {57412, Char('-')},
    {57413, Char('+')},
    {57414, Named(NamedKey::kEnter)},
    {57415, Char('=')},
    {57416, Char(',')},
    {57417, Named(NamedKey::kLeft)},
    {57418, Named(NamedKey::kRight)},
    {57419, Named(NamedKey::kUp)},
    {57420, Named(NamedKey::kDown)},
    {57421, Named(NamedKey::kPgUp)},
    {57422, Named(NamedKey::kPgDn)},
    {57423, Named(NamedKey::kHome)},
    {57424, Named(NamedKey::kEnd)},
    {57425, Named(NamedKey::kIns)},
    {57426, Named(NamedKey::kDel)},
    {57427, Named(NamedKey::kBegin)},
};
// kitty's codes of the modifier keys themselves.
constexpr long kFirstModifierCode = 57441, kLastModifierCode = 57452;

template <typename Row, std::size_t N, typename Pred>
const Row* Find(const Row (&table)[N], Pred&& pred) {
  for (const Row& row : table) {
    if (pred(row)) return &row;
  }
  return nullptr;
}

TermKey WithMods(TermKey k, std::uint8_t mods) {
  if (k.kind != KeyKind::kNothing) k.mods |= mods;
  return k;
}

TermKey ControlKey(std::uint8_t b) {
  if (const ControlForm* f = Find(kControlForms, [&](const ControlForm& r) { return r.byte == b; }))
    return f->key;
  return Char(static_cast<char32_t>('a' + b - 1), kModCtrl);  // 0x08 is Ctrl+H
}

// A key named by its code: kitty's key numbers and xterm's modifyOtherKeys.
TermKey CodePointKey(long code, std::uint8_t mods) {
  if (const CodeKey* c = Find(kCodeKeys, [&](const CodeKey& r) { return r.code == code; }))
    return WithMods(c->key, mods);
  if (code >= kFirstModifierCode && code <= kLastModifierCode) return kNoKey;
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kNoKey;
  if (code >= 0xE000 && code <= 0xF8FF) return Unmapped(mods);  // F13.., media
  if (code < 0x20) return WithMods(ControlKey(static_cast<std::uint8_t>(code)), mods);
  return Char(static_cast<char32_t>(code), mods);
}

// Parameters of a control sequence: fields split by ';', sub-fields by ':'.
struct Params {
  static constexpr int kFields = 4;
  static constexpr int kSub = 3;
  std::array<std::array<long, kSub>, kFields> v{};
  std::array<std::array<bool, kSub>, kFields> given{};
  int count = 0;  // fields present (an empty string has none)

  long Get(int field, int sub, long fallback) const {
    if (field >= kFields || sub >= kSub || !given[field][sub]) return fallback;
    return v[field][sub];
  }
};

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
        if (x < 10000000) x = x * 10 + (c - '0');
        out.given[field][sub] = true;
      }
    }
  }
  return out;
}

bool FirstParamMatches(int number, const Params& p) {
  switch (number) {
    case kBare: return p.count == 0;
    case kPlain: return p.count == 0 || (p.count <= 2 && p.Get(0, 0, 1) == 1);
    default: return p.count >= 1 && p.Get(0, 0, -1) == number;
  }
}

TermKey CsiKey(const TerminalToken& t, bool kitty) {
  if (!t.intermediates.empty()) return kNoKey;
  if (!t.params.empty() && t.params[0] >= 0x3C) return kNoKey;  // private: replies
  const Params p = ParseParams(t.params);
  if (p.Get(1, 1, 1) == 3) return kNoKey;  // kitty: a key release
  const std::uint8_t mods = ModsFromParam(p.Get(1, 0, 1));
  if (t.final == 'u') {
    TermKey k = CodePointKey(p.Get(0, 0, -1), mods);
    // Shift with a letter alone only arrives with the all-keys flag.
    if (k.kind == KeyKind::kChar && k.mods == kModShift && k.ch >= 'a' && k.ch <= 'z') {
      k.ch -= 'a' - 'A';
      k.mods = 0;
    }
    return k;
  }
  if (t.final == '~' && p.Get(0, 0, 0) == 27) return CodePointKey(p.Get(2, 0, -1), mods);
  if (const NumberedFinal* nf =
          Find(kNumberedFinals, [&](const NumberedFinal& r) { return r.final == t.final; })) {
    const long number = p.Get(0, 0, 0);
    const NumberedKey* nk =
        Find(kNumberedKeys, [&](const NumberedKey& r) { return r.number == number; });
    if (!nk) return kNoKey;  // bracketed paste marks and the like
    return WithMods(nk->key, nf->mods_from_param ? mods : nf->mods);
  }
  const KeyForm* f = Find(kKeyForms, [&](const KeyForm& r) {
    return r.kind == K::kCsi && r.final == t.final && !(r.outside_kitty && kitty) &&
           FirstParamMatches(r.number, p);
  });
  return f ? WithMods(f->key, mods) : kNoKey;
}

TermKey FormKey(const TerminalToken& t, std::uint8_t mods) {
  const KeyForm* f =
      Find(kKeyForms, [&](const KeyForm& r) { return r.kind == t.kind && r.final == t.final; });
  return f ? WithMods(f->key, mods) : kNoKey;
}

TermKey Ss3Key(const TerminalToken& t) {
  long param = 0;
  for (char digit : t.params) param = param * 10 + (digit - '0');
  return FormKey(t, t.params.empty() ? 0 : ModsFromParam(param));
}

// The terminal's name for the key a token is, before it becomes a PC key.
TermKey KeyOfToken(const TerminalToken& t, bool kitty) {
  TermKey k;
  switch (t.kind) {
    case K::kControl: k = ControlKey(static_cast<std::uint8_t>(t.code)); break;
    case K::kText: k = Char(t.code); break;
    case K::kBadText: k = Unmapped(); break;
    case K::kEsc: k = Named(NamedKey::kEsc); break;
    case K::kCsi: k = CsiKey(t, kitty); break;
    case K::kConsoleFunction: k = FormKey(t, 0); break;
    case K::kSs3: k = Ss3Key(t); break;
    case K::kString:  // a reply to a query
    case K::kNoise: k = kNoKey; break;
  }
  if (t.escaped) k = WithMods(k, kModAlt);
  return k;
}

// ---- what the terminal sends for a key once the program's modes are off ----

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The control byte Ctrl gives with a character, as xterm sends it; -1 none.
int ControlByteOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 1);
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 1);
  switch (c) {
    case ' ':
    case '@':
    case '2': return 0x00;
    case '[':
    case '3': return 0x1B;
    case '\\':
    case '4': return 0x1C;
    case ']':
    case '5': return 0x1D;
    case '^':
    case '6': return 0x1E;
    case '_':
    case '/':
    case '7': return 0x1F;
    case '?':
    case '8': return 0x7F;
    default: return -1;
  }
}

// A key in the legacy encoding: characters, control bytes and the keys
// that are control bytes, Alt as an Esc before them; empty for the rest.
std::string LegacyBytes(const TermKey& k) {
  std::string out;
  if (k.mods & kModAlt) out += '\x1b';
  const bool ctrl = k.mods & kModCtrl, shifted = k.mods & kModShift;
  if (k.kind == KeyKind::kChar) {
    if (ctrl) {
      const int b = ControlByteOf(k.ch);
      if (b < 0) return {};
      out += static_cast<char>(b);
    } else {
      AppendUtf8(shifted && k.ch >= 'a' && k.ch <= 'z' ? k.ch - ('a' - 'A') : k.ch, out);
    }
    return out;
  }
  if (k.kind != KeyKind::kNamed) return {};
  switch (k.name) {
    case NamedKey::kEnter: return out + '\r';
    case NamedKey::kTab: return shifted ? out + "\x1b[Z" : out + '\t';
    case NamedKey::kEsc: return out + '\x1b';
    case NamedKey::kBackspace: return out + (ctrl ? '\x08' : '\x7f');
    default: return {};
  }
}

// What the terminal sends for the key once the program's modes are off:
// kitty's keys named by code in the legacy encoding, its F1 to F4 and the
// application keypad's keys as sent outside those modes; anything else, the
// user's own modes' forms included (modifyOtherKeys), as it came.
std::string ShellBytes(const TerminalToken& t, const TermKey& k, const KeyModes& modes) {
  if (t.kind == K::kCsi && modes.kitty) {
    if (t.final == 'u') return LegacyBytes(k);
    if (!t.escaped) {
      if (t.params.empty() && (t.final == 'P' || t.final == 'Q' || t.final == 'S'))
        return std::string("\x1bO") + t.final;
      if (t.params == "13" && t.final == '~') return "\x1bOR";
    }
  }
  if (t.kind == K::kCsi && modes.st_editing_keys && !t.escaped) {
    // st's forms outside keypad mode; a modified one is not known: none.
    if (t.final == '~' && t.params == "1") return "\x1b[H";
    if (t.final == '~' && t.params == "2") return "\x1b[4h";
    if (t.final == '~' && t.params == "3") return "\x1b[P";
    if (t.final == '~' && t.params == "4") return "\x1b[4~";
    if (t.final == 'F' && t.params == "1;5") return "\x1b[J";
    const bool editing = t.final == '~' && !t.params.empty() && t.params[0] >= '1' &&
                         t.params[0] <= '4' && (t.params.size() == 1 || t.params[1] == ';');
    if (editing || ((t.final == 'H' || t.final == 'F') && !t.params.empty())) return {};
  }
  if (t.kind == K::kSs3 && modes.keypad_transmit && t.params.empty() && !t.escaped) {
    if (std::string_view("ABCDHF").find(t.final) != std::string_view::npos)
      return std::string("\x1b[") + t.final;
    if (std::string_view("PQRS").find(t.final) == std::string_view::npos) return LegacyBytes(k);
  }
  return std::string(t.bytes);
}

// ---- terminal keys to PC keys ----

KeyCode CharCode(char32_t cp, bool alt, bool ctrl, bool shifted) {
  if (cp >= 0x80) {
    if (alt || ctrl) return kUnmappedKey;
    const int code = UnicodeToCp437(cp);
    // Codes below 32 would act as editing keys; the glyph typed is not one.
    if (code < 32) return kUnmappedKey;
    return MakeKey(0, static_cast<std::uint8_t>(code));
  }
  auto ch = static_cast<std::uint8_t>(cp);
  if (ch >= 'A' && ch <= 'Z' && (alt || ctrl)) ch = static_cast<std::uint8_t>(ch - 'A' + 'a');
  const bool letter = ch >= 'a' && ch <= 'z';
  if (alt) {
    if (letter) return MakeKey(ScanForCharacter(ch), 0);
    if (ch >= '1' && ch <= '9')
      return MakeKey(static_cast<std::uint8_t>(scan::kAlt1 + ch - '1'), 0);
    if (ch == '0') return MakeKey(scan::kAlt1 + 9, 0);
    if (ch == '-') return MakeKey(scan::kAlt1 + 10, 0);
    if (ch == '=') return MakeKey(scan::kAltEquals, 0);
    if (ch == ' ') return MakeKey(scan::kSpace, ' ');
    const std::uint8_t sc = ScanForCharacter(ch);
    return sc ? MakeKey(sc, 0) : kUnmappedKey;
  }
  if (ctrl) {
    if (letter) return MakeKey(ScanForCharacter(ch), static_cast<std::uint8_t>(ch & 0x1F));
    switch (ch) {
      case '2':
      case '@': return MakeKey(scan::kDigit2, 0);
      case ' ': return MakeKey(scan::kSpace, ' ');
      case '6':
      case '^': return KeyForCharacter(30);
      case '-':
      case '_': return KeyForCharacter(31);
      case '[':
      case '{': return MakeKey(0x1A, 27);
      case '\\':
      case '|': return KeyForCharacter(28);
      case ']':
      case '}': return KeyForCharacter(29);
      default: return kUnmappedKey;
    }
  }
  if (shifted && letter) ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
  if (ch < 32 || ch == 127) return kUnmappedKey;
  return KeyForCharacter(ch);
}

bool ToStroke(const TermKey& k, KeyStroke& out) {
  const Modifiers mods{.shift = (k.mods & kModShift) != 0,
                       .ctrl = (k.mods & kModCtrl) != 0,
                       .alt = (k.mods & kModAlt) != 0};
  const std::uint8_t state = ShiftStateOf(mods);
  switch (k.kind) {
    case KeyKind::kNothing: return false;
    case KeyKind::kChar:
      // Most terminals send nothing for Pause and PrtSc: Ctrl+S, the key
      // that stops a terminal's output, is the pause key, and Ctrl+P, DOS's
      // printer echo key, is Ctrl+PrtSc.
      if (mods.ctrl && !mods.alt && (k.ch == 's' || k.ch == 'S')) {
        out = SpecialStroke(SpecialKey::kPause, state);
        return true;
      }
      if (mods.ctrl && !mods.alt && (k.ch == 'p' || k.ch == 'P')) {
        out = SpecialStroke(SpecialKey::kPrintScreen, state);
        return true;
      }
      out = Stroke(CharCode(k.ch, mods.alt, mods.ctrl, mods.shift), state);
      return true;
    case KeyKind::kUnmapped: out = Stroke(kUnmappedKey, state); return true;
    case KeyKind::kNamed: break;
  }
  return StrokeForNamedKey(k.name, mods, out);
}

}  // namespace

// An arrow in the form of the cursor mode not in force, with nothing else.
bool OtherModesArrow(const TerminalToken& t, const KeyModes& modes) {
  const K other = modes.keypad_transmit ? K::kCsi : K::kSs3;
  return t.kind == other && t.params.empty() && t.intermediates.empty() && t.final >= 'A' &&
         t.final <= 'D';
}

bool KeyForToken(const TerminalToken& token, KeyStroke& stroke, const KeyModes& modes,
                 std::string* shell_bytes) {
  TermKey key = KeyOfToken(token, modes.kitty);
  const bool flipped = modes.ctrl_flips_arrows && OtherModesArrow(token, modes);
  if (flipped) key.mods |= kModCtrl;
  if (!ToStroke(key, stroke)) return false;
  // A key the program acted on itself (pause, break, echo) is none of the shell's.
  if (shell_bytes) {
    if (stroke.special != SpecialKey::kNone) {
      shell_bytes->clear();
    } else if (flipped && modes.keypad_transmit) {
      // Outside the application mode the same key comes as ESC O.
      *shell_bytes = std::string(token.escaped ? "\x1b\x1bO" : "\x1bO") + token.final;
    } else {
      *shell_bytes = ShellBytes(token, key, modes);
    }
  }
  return true;
}

}  // namespace machine::posix
