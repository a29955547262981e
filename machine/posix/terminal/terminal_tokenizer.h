// The terminal's input grammar: the bytes a terminal sends, keys and
// replies to queries alike, cut into tokens. Knows control sequences (CSI,
// with rxvt's and the Linux console's forms), SS3, status and command
// strings (DCS, OSC, APC), UTF-8, control bytes, the Esc that stands alone
// and the Esc that prefixes another token. A sequence that is broken (a
// control byte inside its parameters) or too long is one noise token, and
// the rest of it is skipped as it arrives, however long, up to its end.
// What a token means is for its reader: the key table or the reply table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace machine::posix {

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
    kNoise,            // a sequence broken, cut off or too long: never a key
  };
  // After a noise token: what of its sequence is still to come and skipped.
  enum class Rest : std::uint8_t {
    kNone,
    kParams,  // more parameters of a control sequence, up to its final byte
    kBroken,  // a broken control sequence, up to a report's final byte after a
              // parameter (control bytes between them stand for nothing)
    kString,  // a string, up to ST or BEL
  };

  Kind kind = Kind::kNoise;
  Rest rest = Rest::kNone;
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
// can be (ESC [ at the end is Alt with '[', a sequence with parameters is
// noise).
std::size_t NextToken(std::string_view in, bool at_end, TerminalToken& token);

// Tokens from input that arrives in pieces: an incomplete token at the end
// of one piece waits for the next; the rest of a broken or overlong sequence
// is skipped as it comes, holding nothing.
class TerminalTokenizer {
 public:
  // What the bytes so far end inside of, for how long to wait for the rest.
  enum class Pending : std::uint8_t {
    kNothing,
    kEsc,       // an Esc, alone or with one byte that may begin a sequence
    kSequence,  // a sequence that has begun its parameters or its text
  };

  // Hands every complete token to on_token(const TerminalToken&); the
  // token's views are valid during the call only.
  template <typename OnToken>
  void Feed(std::string_view bytes, OnToken&& on_token) {
    tail_.append(bytes);
    Take(false, on_token);
  }
  // No more bytes came in time: what is pending is taken as tokens, and a
  // sequence being skipped is over.
  template <typename OnToken>
  void Flush(OnToken&& on_token) {
    rest_ = TerminalToken::Rest::kNone;
    Take(true, on_token);
  }
  bool pending() const { return waiting() != Pending::kNothing; }
  // The bytes of an incomplete token held for more.
  std::string_view held() const { return tail_; }
  Pending waiting() const;
  // The bytes that bring a fresh tokenizer to where this one is, for a
  // reader that goes on from here; this one starts afresh.
  std::string TakePending();

 private:
  template <typename OnToken>
  void Take(bool at_end, OnToken& on_token) {
    const std::string_view s = tail_;
    std::size_t pos = 0;
    while (pos < s.size()) {
      if (rest_ != TerminalToken::Rest::kNone) {
        pos += SkipRest(s.substr(pos));
        continue;
      }
      TerminalToken token;
      const std::size_t used = NextToken(s.substr(pos), at_end, token);
      if (used == 0) break;
      StartRest(token);
      on_token(static_cast<const TerminalToken&>(token));
      pos += used;
    }
    tail_.erase(0, pos);
  }
  void StartRest(const TerminalToken& token);
  // Skips bytes of the sequence being skipped; returns how many it used.
  std::size_t SkipRest(std::string_view s);

  std::string tail_;
  TerminalToken::Rest rest_ = TerminalToken::Rest::kNone;
  bool after_param_ = false;  // kBroken: the last byte skipped was a parameter
  bool string_esc_ = false;   // kString: the last byte skipped was ESC
  std::size_t skipped_ = 0;   // kBroken: bytes skipped so far
};

}  // namespace machine::posix
