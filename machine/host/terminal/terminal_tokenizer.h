// The terminal's input grammar: the bytes a terminal sends, keys and
// replies to queries alike, cut into tokens. Knows control sequences (CSI,
// with rxvt's and the Linux console's forms), SS3, status and command
// strings (DCS, OSC, APC), UTF-8, control bytes, the Esc that stands alone
// and the Esc that prefixes another token. What a token means is for its
// reader: the key mapping or the start-up probe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace machine::host {

struct TerminalToken {
  enum class Kind : std::uint8_t {
    kControl,          // a C0 control byte or DEL, in `code`
    kText,             // a character, its code point in `code`
    kBadText,          // bytes that are no UTF-8 character
    kEsc,              // an Esc on its own
    kCsi,              // ESC [ params intermediates final
    kConsoleFunction,  // the Linux console's ESC [ [ final
    kSs3,              // ESC O params final
    kString,           // DCS, OSC or APC: `final` holds 'P', ']' or '_', `body` the text
    kNoise,            // a sequence broken off or too long
  };

  Kind kind = Kind::kNoise;
  bool escaped = false;  // an Esc came first: the Alt prefix
  char32_t code = 0;
  char final = 0;
  std::string_view params;
  std::string_view intermediates;
  std::string_view body;
  std::string_view bytes;  // everything the token was made of, the prefix included
};

// Takes one token from the start of `in` (not empty) and returns the bytes
// it used, or 0 when `in` ends inside a token that more bytes may complete.
// With `at_end` no more bytes will come: what is there is taken as what it
// can be (ESC [ at the end is Alt with '[').
std::size_t NextToken(std::string_view in, bool at_end, TerminalToken& token);

// Tokens from input that arrives in pieces: an incomplete token at the end
// of one piece waits for the next.
class TerminalTokenizer {
 public:
  // Hands every complete token to on_token(const TerminalToken&); the
  // token's views are valid during the call only.
  template <typename OnToken>
  void Feed(std::string_view bytes, OnToken&& on_token) {
    tail_.append(bytes);
    Take(false, on_token);
  }
  // No more bytes came in time: what is pending is taken as tokens.
  template <typename OnToken>
  void Flush(OnToken&& on_token) {
    Take(true, on_token);
  }
  // True while the bytes so far end inside a token; a lone Esc is one until
  // Flush.
  bool pending() const { return !tail_.empty(); }

 private:
  template <typename OnToken>
  void Take(bool at_end, OnToken& on_token) {
    const std::string_view s = tail_;
    std::size_t pos = 0;
    while (pos < s.size()) {
      TerminalToken token;
      const std::size_t used = NextToken(s.substr(pos), at_end, token);
      if (used == 0) break;
      on_token(static_cast<const TerminalToken&>(token));
      pos += used;
    }
    tail_.erase(0, pos);
  }

  std::string tail_;
};

}  // namespace machine::host
