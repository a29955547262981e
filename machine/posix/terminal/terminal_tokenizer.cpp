#include "machine/posix/terminal/terminal_tokenizer.h"

namespace machine::posix {
namespace {

using Kind = TerminalToken::Kind;

// Sequences longer than this are noise: the rest of them is skipped.
constexpr std::size_t kMaxSequence = 64;
// A broken sequence is skipped for this many bytes at most, or up to the
// final byte of a report after a parameter: its own end.
constexpr std::size_t kMaxBroken = 256;
constexpr std::string_view kReportFinals = "Rcnuty";
// A string longer than this without its terminator is noise: the rest of it
// is skipped to its end.
constexpr std::size_t kMaxString = 512;
// The finals that follow SS3 in keys: cursor and PF keys, the application
// keypad, rxvt's Ctrl+arrows.
constexpr std::string_view kSs3Finals = "ABCDEFHPQRSabcdMIXjklmnopqrstuvwxy";

bool IsParam(std::uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// CAN and SUB cancel a sequence.
bool IsCancel(std::uint8_t c) { return c == 0x18 || c == 0x1A; }
bool IsControl(std::uint8_t c) { return c < 0x20; }

std::uint8_t At(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!IsDigit(static_cast<std::uint8_t>(c))) return false;
  }
  return true;
}

// Each Take* fills `t` from the start of s and returns the bytes it used,
// or 0 when s ends inside the token and more bytes may complete it.
std::size_t TakeAny(std::string_view s, bool at_end, TerminalToken& t);

// ESC and one character at the end of the input: Alt with that character.
std::size_t EscapedChar(char c, TerminalToken& t) {
  t.kind = Kind::kText;
  t.escaped = true;
  t.code = static_cast<unsigned char>(c);
  return 2;
}

std::size_t Noise(std::size_t used, TerminalToken& t) {
  t.kind = Kind::kNoise;
  return used;
}

// Noise whose sequence goes on past the bytes used.
std::size_t NoiseGoingOn(std::size_t used, TerminalToken::Rest rest, TerminalToken& t) {
  t.rest = rest;
  return Noise(used, t);
}

std::size_t TakeCsi(std::string_view s, bool at_end, TerminalToken& t) {
  if (s.size() < 3) return at_end ? EscapedChar('[', t) : 0;
  if (s[2] == '[') {
    if (s.size() < 4) return at_end ? EscapedChar('[', t) : 0;
    t.kind = Kind::kConsoleFunction;
    t.final = s[3];
    return 4;
  }
  std::size_t i = 2;
  while (i < s.size() && IsParam(At(s, i)) && i <= kMaxSequence) ++i;
  const std::size_t params_end = i;
  t.params = s.substr(2, params_end - 2);
  // rxvt ends Shift+key with '$' after plain digits.
  if (i < s.size() && s[i] == '$' && !t.params.empty() && AllDigits(t.params)) {
    t.kind = Kind::kCsi;
    t.final = '$';
    return i + 1;
  }
  while (i < s.size() && IsIntermediate(At(s, i)) && i <= kMaxSequence) ++i;
  if (i > kMaxSequence) return NoiseGoingOn(i, TerminalToken::Rest::kParams, t);
  if (i >= s.size()) return at_end ? Noise(s.size(), t) : 0;
  const std::uint8_t c = At(s, i);
  if (!IsFinal(c)) {
    if (c == 0x1B) return Noise(i, t);  // cut off by the next sequence, which starts here
    if (i == 2) return EscapedChar('[', t);
    if (IsCancel(c)) return Noise(i + 1, t);
    // A byte no sequence holds (a control, DEL, a parameter after an
    // intermediate, UTF-8): the sequence is skipped up to its end.
    return NoiseGoingOn(i + 1, TerminalToken::Rest::kBroken, t);
  }
  t.kind = Kind::kCsi;
  t.intermediates = s.substr(params_end, i - params_end);
  t.final = s[i];
  return i + 1;
}

std::size_t TakeSs3(std::string_view s, bool at_end, TerminalToken& t) {
  std::size_t i = 2;
  while (i < s.size() && IsDigit(At(s, i)) && i < 5) ++i;
  if (i >= s.size()) {
    if (!at_end) return 0;
    return i > 2 ? Noise(i, t) : EscapedChar('O', t);
  }
  // Any other final: Alt+Shift+O and then whatever follows.
  if (kSs3Finals.find(s[i]) == std::string_view::npos) return EscapedChar('O', t);
  t.kind = Kind::kSs3;
  t.params = s.substr(2, i - 2);
  t.final = s[i];
  return i + 1;
}

// A string up to its terminator: ST (ESC backslash), or BEL after OSC.
std::size_t TakeString(std::string_view s, bool at_end, TerminalToken& t) {
  const bool bel_ends = s[1] == ']';
  std::size_t end = s.find("\x1b\\", 3);
  std::size_t terminator = 2;
  if (bel_ends) {
    const std::size_t bel = s.find('\a', 2);
    if (bel != std::string_view::npos && (end == std::string_view::npos || bel < end)) {
      end = bel;
      terminator = 1;
    }
  }
  if (end == std::string_view::npos) {
    if (at_end) return Noise(s.size(), t);
    if (s.size() < kMaxString) return 0;
    return NoiseGoingOn(s.size(), TerminalToken::Rest::kString, t);
  }
  t.kind = Kind::kString;
  t.final = s[1];
  t.body = s.substr(2, end - 2);
  return end + terminator;
}

// A string starts as replies do: DCS and OSC with a digit (DCS also with
// '$' or '>'), APC with kitty's 'G'. Anything else after ESC P, ESC ] or
// ESC _ is Alt with that key.
bool StartsString(std::string_view s) {
  const std::uint8_t c = At(s, 2);
  switch (s[1]) {
    case 'P': return IsDigit(c) || c == '$' || c == '>';
    case ']': return IsDigit(c);
    case '_': return c == 'G';
    default: return false;
  }
}

std::size_t TakeEscape(std::string_view s, bool at_end, TerminalToken& t) {
  if (s.size() < 2) {
    if (!at_end) return 0;
    t.kind = Kind::kEsc;
    return 1;
  }
  const char n = s[1];
  if (n == '[') return TakeCsi(s, at_end, t);
  if (n == 'O') return TakeSs3(s, at_end, t);
  if (n == 'P' || n == ']' || n == '_') {
    if (s.size() < 3) return at_end ? EscapedChar(n, t) : 0;
    if (StartsString(s)) return TakeString(s, at_end, t);
  }
  if (n == '\x1b') {
    // ESC ESC: Alt with the sequence that the second one starts, or Alt+Esc.
    if (s.size() < 3) {
      if (!at_end) return 0;
      t.kind = Kind::kEsc;
      t.escaped = true;
      return 2;
    }
    if (s[2] == '[' || s[2] == 'O') {
      const std::size_t used = TakeEscape(s.substr(1), at_end, t);
      if (used == 0) return 0;
      if (used <= 2) {  // no sequence after all: this Esc stands alone
        t = TerminalToken{};
        t.kind = Kind::kEsc;
        return 1;
      }
      t.escaped = true;
      return used + 1;
    }
    t.kind = Kind::kEsc;
    t.escaped = true;
    return 2;
  }
  // ESC and a key: Alt with that key.
  const std::size_t used = TakeAny(s.substr(1), at_end, t);
  if (used == 0) return 0;
  t.escaped = true;
  return used + 1;
}

std::size_t TakeUtf8(std::string_view s, bool at_end, TerminalToken& t) {
  const std::uint8_t lead = At(s, 0);
  std::size_t len;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    cp = lead & 0x07;
  } else {
    t.kind = Kind::kBadText;
    return 1;
  }
  for (std::size_t j = 1; j < len; ++j) {
    if (j >= s.size()) {
      if (!at_end) return 0;
      t.kind = Kind::kBadText;
      return j;
    }
    const std::uint8_t c = At(s, j);
    if ((c & 0xC0) != 0x80) {
      t.kind = Kind::kBadText;
      return j;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    t.kind = Kind::kBadText;
  } else {
    t.kind = Kind::kText;
    t.code = cp;
  }
  return len;
}

std::size_t TakeAny(std::string_view s, bool at_end, TerminalToken& t) {
  const std::uint8_t b = At(s, 0);
  if (b == 0x1B) return TakeEscape(s, at_end, t);
  if (b < 0x20 || b == 0x7F) {
    t.kind = Kind::kControl;
    t.code = b;
    return 1;
  }
  if (b < 0x80) {
    t.kind = Kind::kText;
    t.code = b;
    return 1;
  }
  return TakeUtf8(s, at_end, t);
}

}  // namespace

std::size_t NextToken(std::string_view in, bool at_end, TerminalToken& token) {
  token = TerminalToken{};
  const std::size_t used = TakeAny(in, at_end, token);
  token.bytes = in.substr(0, used);
  return used;
}

void TerminalTokenizer::StartRest(const TerminalToken& token) {
  rest_ = token.rest;
  // A control byte that broke a sequence after a digit stands for nothing: a
  // report's final byte right after it still ends the sequence. After a
  // separator the report goes on, whatever text comes inside it.
  const std::string_view b = token.bytes;
  after_param_ = b.size() >= 2 && IsControl(At(b, b.size() - 1)) && IsDigit(At(b, b.size() - 2));
  skipped_ = 0;
  string_esc_ = !token.bytes.empty() && token.bytes.back() == '\x1b';
}

std::size_t TerminalTokenizer::SkipRest(std::string_view s) {
  using Rest = TerminalToken::Rest;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::uint8_t c = At(s, i);
    switch (rest_) {
      case Rest::kParams:
        if (IsParam(c) || IsIntermediate(c)) break;
        if (c == 0x1B) {
          rest_ = Rest::kNone;
          return i;
        }
        if (IsFinal(c) || IsCancel(c)) {
          rest_ = Rest::kNone;
          return i + 1;
        }
        rest_ = Rest::kBroken;
        break;
      case Rest::kBroken:
        // Ends with the report's final byte after its parameters, at the
        // next sequence, or where it has gone on too long to be one.
        if (c == 0x1B || ++skipped_ > kMaxBroken) {
          rest_ = Rest::kNone;
          return i;
        }
        if (IsCancel(c) ||
            (after_param_ && kReportFinals.find(static_cast<char>(c)) != std::string_view::npos)) {
          rest_ = Rest::kNone;
          return i + 1;
        }
        if (!IsControl(c)) after_param_ = IsParam(c);
        break;
      case Rest::kString:
        if ((string_esc_ && c == '\\') || c == 0x07 || IsCancel(c)) {
          rest_ = Rest::kNone;
          return i + 1;
        }
        string_esc_ = c == 0x1B;
        break;
      case Rest::kNone: return i;
    }
  }
  return s.size();
}

TerminalTokenizer::Pending TerminalTokenizer::waiting() const {
  if (rest_ != TerminalToken::Rest::kNone) return Pending::kSequence;
  if (tail_.empty()) return Pending::kNothing;
  const std::string_view t = tail_;
  // What a timeout turns into keys: Esc, Alt+Esc, Alt with the byte that
  // begins a sequence.
  if (t == "\x1b" || t == "\x1b\x1b" || t == "\x1b\x1b[" || t == "\x1b\x1bO") return Pending::kEsc;
  if (t.size() == 2 && t[0] == '\x1b' && std::string_view("[OP]_").find(t[1]) != t.npos) {
    return Pending::kEsc;
  }
  return Pending::kSequence;
}

std::string TerminalTokenizer::TakePending() {
  std::string out;
  switch (rest_) {
    case TerminalToken::Rest::kNone: out = tail_; break;
    case TerminalToken::Rest::kParams: out = "\x1b[0"; break;
    case TerminalToken::Rest::kBroken:
      // A control after a parameter keeps a report's final byte an end; a
      // byte above ASCII does not.
      out = after_param_ ? "\x1b[0\x01" : "\x1b[0\x80";
      break;
    case TerminalToken::Rest::kString: out = string_esc_ ? "\x1bP0\x1b" : "\x1bP0"; break;
  }
  tail_.clear();
  rest_ = TerminalToken::Rest::kNone;
  return out;
}

}  // namespace machine::posix
