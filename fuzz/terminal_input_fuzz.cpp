// The terminal's input as a hostile or slow terminal sends it: replies of
// every form the probe can provoke and strings nobody asked for, whole, cut
// into pieces that come apart in time, crafted with controls and text
// inside, or far too long, between keys typed by the user. No byte of a
// reply may become a key: the keys decoded, as the shell would get them,
// are exactly the bytes typed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "machine/posix/terminal/key_decoder.h"
#include "machine/posix/terminal/terminal_probe.h"

namespace {

using machine::posix::KeyDecoder;
using Clock = KeyDecoder::Clock;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The fuzzer's bytes, read as choices; zeros once they run out.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  unsigned Next(unsigned range) { return at_ < size_ ? data_[at_++] % range : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::string Digits(Choices& c, unsigned most) {
  std::string s(1 + c.Next(most), '0');
  for (char& d : s) d = static_cast<char>('0' + c.Next(10));
  return s;
}

std::string Params(Choices& c) {
  std::string s = Digits(c, 4);
  for (unsigned n = c.Next(5); n > 0; --n) s += ";" + Digits(c, 4);
  return s;
}

// Printable text without Esc, BEL or anything a string ends with.
std::string Text(Choices& c, unsigned most) {
  std::string s(c.Next(most), ' ');
  for (char& ch : s) ch = static_cast<char>(0x20 + c.Next(95));
  return s;
}

// Controls and words inside a broken reply: no digit, no Esc, no cancel.
std::string Junk(Choices& c) {
  static constexpr char kControls[] = "\r\n\t\x01\x03\x7f";
  std::string s(1, kControls[c.Next(sizeof kControls - 1)]);
  for (unsigned n = c.Next(24); n > 0; --n) {
    const unsigned k = c.Next(4);
    s += k == 0   ? kControls[c.Next(sizeof kControls - 1)]
         : k == 1 ? ' '
                  : static_cast<char>('a' + c.Next(26));
  }
  return s;
}

std::string Reply(Choices& c) {
  switch (c.Next(12)) {
    case 0: return "\x1b[?" + Params(c) + "c";
    case 1: return "\x1b[>" + Params(c) + "c";
    case 2: return "\x1b[?" + Digits(c, 5) + ";" + Digits(c, 1) + "$y";
    case 3: return "\x1b[?" + Digits(c, 3) + "u";
    // From row 2: a report from row 1 may be modified F3 once none is due.
    case 4: return "\x1b[" + std::to_string(2 + c.Next(200)) + ";" + Digits(c, 3) + "R";
    case 5: return "\x1b[?" + Params(c) + "R";
    case 6: {
      static constexpr const char* kStarts[] = {">|", "1$r", "0$r", "2"};
      return std::string("\x1bP") + kStarts[c.Next(4)] + Text(c, 200) + Text(c, 200) +
             Text(c, 200) + "\x1b\\";
    }
    case 7: return "\x1b]" + Digits(c, 2) + ";" + Text(c, 100) + (c.Next(2) ? "\a" : "\x1b\\");
    case 8: return "\x1b_G" + Text(c, 100) + "\x1b\\";
    case 9: return "\x1b[" + Digits(c, 3) + ";" + Junk(c) + Digits(c, 3) + "R";
    case 10: return "\x1b[" + std::string(1 + c.Next(250) * 20, '7') + "R";
    default: return "\x1b[?" + Params(c) + ";" + Junk(c) + Params(c) + "c";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices c(data, size);
  const unsigned mode = c.Next(4);
  machine::posix::TerminalFeatures heard;
  heard.sentinels_asked = 1;
  if (mode & 1) {  // the probe was answered
    heard.sentinels = 1;
    heard.answered = true;
    heard.cursor_row = heard.cursor_col = 1;
  }
  heard.kitty_keyboard = (mode & 2) != 0;

  KeyDecoder decoder;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
  decoder.Expect(heard, now);
  std::vector<machine::posix::TypedKey> keys;
  std::string typed;
  // Time passes as the keyboard's loop lets it: what runs out expires.
  const auto pass = [&](int ms) {
    const Clock::time_point until = now + std::chrono::milliseconds(ms);
    for (int left = decoder.TimeoutMs(now); left >= 0; left = decoder.TimeoutMs(now)) {
      if (now + std::chrono::milliseconds(left) > until) break;
      now += std::chrono::milliseconds(left);
      decoder.Expire(now, keys);
    }
    now = until;
  };
  while (!c.empty()) {
    if (c.Next(2) == 0) {
      // Keys typed at once: printable characters and Enter.
      std::string keys_typed(1 + c.Next(8), ' ');
      for (char& ch : keys_typed) {
        const unsigned k = c.Next(96);
        ch = k == 95 ? '\r' : static_cast<char>(0x20 + k);
      }
      typed += keys_typed;
      decoder.Feed(keys_typed, now, keys);
    } else {
      // A reply in pieces, each within the wait for the rest of a cut one.
      const std::string reply = Reply(c);
      std::size_t at = 0;
      while (at < reply.size()) {
        const std::size_t n = c.Next(4) == 0 ? reply.size() - at : 1 + c.Next(40);
        decoder.Feed(std::string_view(reply).substr(at, n), now, keys);
        at += n;
        if (at < reply.size()) pass(static_cast<int>(c.Next(141)));
      }
    }
    pass(static_cast<int>(c.Next(256)) * 20);
  }
  pass(10000);
  Check(!decoder.pending());
  std::string shell;
  for (const auto& k : keys) {
    Check(k.stroke.special == machine::SpecialKey::kNone);
    shell += k.shell_bytes;
  }
  Check(keys.size() == typed.size());
  Check(shell == typed);
  return 0;
}
