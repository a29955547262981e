// Terminal byte sequences to PC keys, family by family.
#include "machine/posix/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using machine::KeyCode;
using machine::KeyStroke;
using machine::MakeKey;
using machine::SpecialKey;
using machine::posix::KeyDecoder;
using machine::posix::TypedKey;

// A decoder fed in pieces, whatever the time; its keys as strokes.
struct Decoder {
  KeyDecoder decoder;
  std::vector<TypedKey> keys;
  void Feed(std::string_view bytes) { decoder.Feed(bytes, KeyDecoder::Clock::time_point{}, keys); }
  void Flush() { decoder.Flush(keys); }
  bool pending() const { return decoder.pending(); }
  std::vector<KeyStroke> strokes() const {
    std::vector<KeyStroke> out;
    for (const TypedKey& k : keys) out.push_back(k.stroke);
    return out;
  }
};

std::vector<KeyStroke> DecodeAll(std::string_view bytes) {
  Decoder d;
  d.Feed(bytes);
  d.Flush();
  return d.strokes();
}

// What a test compares: the key code, or a special key, as text.
std::string Describe(const std::vector<KeyStroke>& strokes) {
  std::string out;
  for (const KeyStroke& s : strokes) {
    char buf[32];
    if (s.special != SpecialKey::kNone) {
      std::snprintf(buf, sizeof buf, "special%d", static_cast<int>(s.special));
      out += buf;
      if (s.buffered) {
        std::snprintf(buf, sizeof buf, "+%04X", s.key);
        out += buf;
      }
    } else {
      std::snprintf(buf, sizeof buf, "%04X", s.key);
      out += buf;
    }
    out += ' ';
  }
  return out;
}

std::string Keys(std::initializer_list<KeyCode> keys) {
  std::vector<KeyStroke> v;
  for (KeyCode k : keys) v.push_back(machine::Stroke(k));
  return Describe(v);
}

struct Case {
  const char* family;
  std::string bytes;
  std::string want;
};

const KeyCode kUnmapped = machine::kUnmappedKey;

std::vector<Case> Cases() {
  return {
      // Plain bytes.
      {"bytes", "aZ5 ~", Keys({0x1E61, 0x2C5A, 0x0635, 0x3920, 0x297E})},
      {"bytes", "\r\t\x7f\x08\n", Keys({0x1C0D, 0x0F09, 0x0E08, 0x2308, 0x240A})},
      {"bytes", "\x01\x03\x12\x14\x15", Keys({0x1E01, 0x2E03, 0x1312, 0x1414, 0x1615})},
      {"bytes", std::string("\x00\x1c\x1d\x1e\x1f", 5),
       Keys({0x0300, 0x2B1C, 0x1B1D, 0x071E, 0x0C1F})},
      {"bytes", "\x1b", Keys({0x011B})},  // a lone Esc, once no more bytes come
      // xterm and VTE.
      {"xterm", "\x1b[A\x1b[B\x1b[C\x1b[D", Keys({0x4800, 0x5000, 0x4D00, 0x4B00})},
      {"xterm", "\x1bOA\x1bOD", Keys({0x4800, 0x4B00})},  // application cursor mode
      {"xterm", "\x1b[1;5D\x1b[1;5C\x1b[1;5A\x1b[1;5B", Keys({0x7300, 0x7400, 0x8D00, 0x9100})},
      {"xterm", "\x1b[1;2D\x1b[1;3D\x1b[1;7C", Keys({0x4B00, 0x9B00, 0x9D00})},
      {"xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", Keys({0x4700, 0x4F00, 0x4700, 0x4F00})},
      {"xterm", "\x1b[1;5H\x1b[1;5F", Keys({0x7700, 0x7500})},
      {"xterm", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", Keys({0x5200, 0x5300, 0x4900, 0x5100})},
      {"xterm", "\x1b[5;5~\x1b[6;5~\x1b[3;5~\x1b[2;3~", Keys({0x8400, 0x7600, 0x9300, 0xA200})},
      {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", Keys({0x3B00, 0x3C00, 0x3D00, 0x3E00})},
      {"xterm", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       Keys({0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600})},
      {"xterm", "\x1b[1;2P\x1b[1;5R\x1b[1;3S\x1b[15;2~\x1b[24;5~\x1b[23;3~",
       Keys({0x5400, 0x6000, 0x6B00, 0x5800, 0x8A00, 0x8B00})},
      {"xterm", "\x1b[Z", Keys({0x0F00})},
      {"xterm",
       "\x1bx\x1bX\x1b"
       "1\x1b"
       "0\x1b-\x1b=",
       Keys({0x2D00, 0x2D00, 0x7800, 0x8100, 0x8200, 0x8300})},
      {"xterm", "\x1b\r\x1b\x7f", Keys({0x1C00, 0x0E00})},
      {"xterm", "\x1b\x1b[A\x1b\x1b", Keys({0x9800, 0x0100})},          // Alt+Up, Alt+Esc
      {"xterm", "\x1b[27;5;13~\x1b[27;5;99~", Keys({0x1C0A, 0x2E03})},  // modifyOtherKeys
      // tmux, screen and the Linux console.
      {"tmux", "\x1b[1~\x1b[4~", Keys({0x4700, 0x4F00})},
      {"linux", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       Keys({0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00})},
      {"linux", "\x1b[25~\x1b[34~", Keys({0x5600, 0x5D00})},  // Shift+F3, Shift+F10
      // rxvt.
      {"rxvt", "\x1b[7~\x1b[8~\x1b[7^\x1b[8^", Keys({0x4700, 0x4F00, 0x7700, 0x7500})},
      {"rxvt", "\x1bOd\x1bOc\x1bOa", Keys({0x7300, 0x7400, 0x8D00})},
      {"rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", Keys({0x3B00, 0x3C00, 0x3D00, 0x3E00})},
      {"rxvt", "\x1b[2$\x1b[d\x1b[23$\x1b[5^\x1b[3@",
       Keys({0x5200, 0x4B00, 0x8700, 0x8400, 0x9300})},
      // kitty keyboard protocol.
      {"kitty", "\x1b[27u\x1b[99;5u\x1b[97;3u", Keys({0x011B, 0x2E03, 0x1E00})},
      {"kitty", "\x1b[13;5u\x1b[127;5u\x1b[9;2u\x1b[50;5u", Keys({0x1C0A, 0x0E7F, 0x0F00, 0x0300})},
      {"kitty", "\x1b[57417u\x1b[57399u\x1b[57414u", Keys({0x4B00, 0x0B30, 0x1C0D})},
      {"kitty", "\x1b[1;5:1D\x1b[97;5:3u\x1b[57441u\x1b[57441;2:3u", Keys({0x7300})},
      {"kitty", "\x1b[97;2u\x1b[65;6u", Keys({0x1E41, 0x1E01})},
      {"kitty", "\x1b[57362u", "special2 "},               // Pause
      {"kitty", "\x1b[57362;5u", "special1+0000 "},        // Ctrl+Pause: Ctrl+Break
      {"kitty", "\x1b[57359;5u", "special1+0000 "},        // Ctrl+ScrollLock
      {"kitty", "\x1b[57360;5u\x1b[57360u", "special2 "},  // Ctrl+NumLock; Num Lock alone
      {"kitty", "\x1b[57361u\x1b[57361;5u", "special3 special3+7200 "},   // PrtSc, Ctrl+PrtSc
      {"kitty", "\x1b[57376u\x1b[57428u", Keys({kUnmapped, kUnmapped})},  // F13, media
      // Typed UTF-8: the CP437 code with the same glyph.
      {"utf8", "\xc3\xa9\xe2\x96\x88\xc2\xa0\xe2\x8c\x82", Keys({0x0082, 0x00DB, 0x00FF, 0x007F})},
      {"utf8", "\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x98\xba", Keys({kUnmapped, kUnmapped, kUnmapped})},
      {"utf8", "\xff\xc0\xaf", Keys({kUnmapped, kUnmapped, kUnmapped})},
      {"utf8", "\xed\xa0\x80x", Keys({kUnmapped, 0x2D78})},  // a surrogate, then x
      {"utf8", "\xc3", Keys({kUnmapped})},                   // cut short at the end
      {"utf8", "\xc3z", Keys({kUnmapped, 0x2C7A})},
      {"utf8", "\x1b\xc3\xa9", Keys({kUnmapped})},  // Alt+e-acute has no PC code
      // What is no key: late replies to queries, paste and focus marks.
      {"noise", "\x1b[?62;22c\x1b[?1u\x1b[?2026;2$y", ""},
      {"noise", "\x1b[12;40R\x1b[I\x1b[O", ""},
      {"noise", "\x1bP1$r2 q\x1b\\", ""},
      {"noise", "\x1b[200~ab\x1b[201~", Keys({0x1E61, 0x3062})},
      {"noise", "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b]10;rgb:ffff/ffff/ffff\ax", Keys({0x2D78})},
      {"noise", "\x1b_Gi=31;OK\x1b\\", ""},  // a kitty graphics reply
      // Alt with the keys that begin those strings stays a key.
      {"noise", "\x1b]x\x1b_\x1bPz", Keys({0x1B00, 0x2D78, 0x0C00, 0x1900, 0x2C7A})},
  };
}

TEST(KeyDecoder, SequencesOfEachFamily) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(Describe(DecodeAll(c.bytes)), c.want)
        << c.family << " case, bytes of length " << c.bytes.size();
  }
}

TEST(KeyDecoder, SplitAnywhereGivesTheSameKeys) {
  for (const Case& c : Cases()) {
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      Decoder d;
      d.Feed(std::string_view(c.bytes).substr(0, cut));
      d.Feed(std::string_view(c.bytes).substr(cut));
      d.Flush();
      EXPECT_EQ(Describe(d.strokes()), c.want) << c.family << " cut at " << cut;
    }
    Decoder d;
    for (char b : c.bytes) d.Feed(std::string_view(&b, 1));
    d.Flush();
    EXPECT_EQ(Describe(d.strokes()), c.want) << c.family << " byte by byte";
  }
}

TEST(KeyDecoder, EscWaitsForTheRestOfItsSequence) {
  Decoder d;
  d.Feed("ab\x1b");
  EXPECT_EQ(Describe(d.strokes()), Keys({0x1E61, 0x3062}));
  EXPECT_TRUE(d.pending()) << "a lone Esc could still begin a sequence";
  d.Feed("[1;5");
  EXPECT_TRUE(d.pending());
  d.Feed("D");
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(Describe(d.strokes()), Keys({0x1E61, 0x3062, 0x7300}));
  // Timed out: Esc alone; Esc and [ as Alt+[.
  d.keys.clear();
  d.Feed("\x1b");
  d.Flush();
  d.Feed("\x1b[");
  d.Flush();
  EXPECT_EQ(Describe(d.strokes()), Keys({0x011B, 0x1A00}));
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, ModifiersReachTheShiftState) {
  const auto s = DecodeAll("\x1b[1;6D\x1b[57362;7u");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].shift, machine::shift::kLeftShift | machine::shift::kCtrl);
  EXPECT_EQ(s[1].special, SpecialKey::kBreak);
  EXPECT_EQ(s[1].shift, machine::shift::kAlt | machine::shift::kCtrl);
}

// An overlong sequence is skipped to its end, however long, and decoding
// goes on after it; a string without its end is dropped once it is over.
TEST(KeyDecoder, OverlongSequencesAreSkippedToTheirEnd) {
  Decoder d;
  d.Feed("\x1b[" + std::string(5000, '1'));
  d.Feed(std::string(5000, '2'));
  EXPECT_TRUE(d.keys.empty()) << "no digit of it is typed";
  d.Feed("Rx");
  d.Flush();
  EXPECT_EQ(Describe(d.strokes()), Keys({0x2D78}));
  Decoder d2;
  d2.Feed("\x1bP1$r" + std::string(600, 'z'));
  d2.Feed("zzz\x1b\\q");
  EXPECT_EQ(Describe(d2.strokes()), Keys({0x1071}));
  Decoder d3;
  d3.Feed("\x1bP1$r" + std::string(600, 'z'));
  d3.Flush();  // it never ended: what follows is keys again
  d3.Feed("q");
  EXPECT_EQ(Describe(d3.strokes()), Keys({0x1071}));
}

// Bytes that arrive `after_ms` after the piece before.
struct TimedPiece {
  int after_ms;
  std::string bytes;
};

// A decoder run as the terminal's loop runs it: what is pending expires
// when its time comes, between the pieces. No answers are due: the replies
// come late, after the probe has given up on them.
std::string DecodeTimed(const std::vector<TimedPiece>& pieces) {
  KeyDecoder decoder;
  std::vector<TypedKey> keys;
  auto now = KeyDecoder::Clock::time_point{} + std::chrono::hours(1);
  decoder.Expect(machine::posix::TerminalFeatures{}, now);
  const auto until = [&](KeyDecoder::Clock::time_point t) {
    for (int left = decoder.TimeoutMs(now); left >= 0 && now + std::chrono::milliseconds(left) <= t;
         left = decoder.TimeoutMs(now)) {
      now += std::chrono::milliseconds(left);
      decoder.Expire(now, keys);
    }
    now = t;
  };
  for (const TimedPiece& p : pieces) {
    until(now + std::chrono::milliseconds(p.after_ms));
    decoder.Feed(p.bytes, now, keys);
  }
  until(now + std::chrono::seconds(5));
  std::vector<KeyStroke> strokes;
  for (const TypedKey& k : keys) strokes.push_back(k.stroke);
  return Describe(strokes);
}

// A reply is dropped however it is cut and whatever lies inside it; the
// keys typed after it are keys. Where its start timed out as a key (Esc,
// Alt+[, Alt+P) that key stays, and the rest is still dropped.
TEST(KeyDecoder, CutAndCraftedRepliesNeverBecomeKeys) {
  const std::string two_enter = Keys({0x0332, 0x1C0D});
  struct CutCase {
    const char* name;
    std::vector<TimedPiece> pieces;
    std::string want;
  };
  const CutCase cases[] = {
      {"CR inside", {{0, "\x1b[?62;22\rc"}, {50, "2\r"}}, two_enter},
      {"NUL inside", {{0, std::string("\x1b[?62;22\0c", 10)}, {50, "2\r"}}, two_enter},
      {"cut around its CR", {{0, "\x1b[?62;22"}, {200, "\r"}, {200, "c"}, {100, "2\r"}}, two_enter},
      {"CR and NUL in a cursor report",
       {{0, std::string("\x1b[12;\r\0"
                        "40R",
                        10)},
        {50, "2\r"}},
       two_enter},
      {"a word after a separator and a CR", {{0, "\x1b[12;\rcut\r07R"}, {50, "2\r"}}, two_enter},
      {"cut after Esc",
       {{0, "\x1b"}, {300, "[?62;22c"}, {100, "2\r"}},
       Keys({0x011B, 0x0332, 0x1C0D})},
      {"cut after Esc, 900 ms",
       {{0, "\x1b"}, {900, "[?6c"}, {10, "2\r"}},
       Keys({0x011B, 0x0332, 0x1C0D})},
      {"cut after Esc [",
       {{0, "\x1b["}, {700, "?62;22c"}, {100, "2\r"}},
       Keys({0x1A00, 0x0332, 0x1C0D})},
      {"cursor report cut after Esc [, then cut again",
       {{0, "\x1b["}, {400, "1;"}, {400, "1R2\r"}},
       Keys({0x1A00, 0x0332, 0x1C0D})},
      {"mode report cut after Esc [ ?", {{0, "\x1b[?"}, {400, "2026;2$y"}, {50, "2\r"}}, two_enter},
      {"status string cut after Esc P",
       {{0, "\x1bP"}, {300, "1$r2 q\x1b\\"}, {50, "2\r"}},
       Keys({0x1900, 0x0332, 0x1C0D})},
      {"a broken reply after a timed-out Esc",
       {{0, "\x1b"}, {300, "[?62\r;22c"}, {50, "2\r"}},
       Keys({0x011B, 0x0332, 0x1C0D})},
      // What follows a timed-out Esc is keys when it is no reply's rest.
      {"Esc, then text", {{0, "\x1b"}, {300, "ab"}}, Keys({0x011B, 0x1E61, 0x3062})},
      {"Esc, then Up", {{0, "\x1b"}, {300, "\x1b[A"}}, Keys({0x011B, 0x4800})},
      {"Esc, then Esc", {{0, "\x1b"}, {300, "\x1b"}, {300, "x"}}, Keys({0x011B, 0x011B, 0x2D78})},
      {"Alt+[, then [", {{0, "\x1b["}, {300, "["}}, Keys({0x1A00, 0x1A5B})},
      {"Esc, then a key long after", {{0, "\x1b"}, {2000, "[A"}}, Keys({0x011B, 0x1A5B, 0x1E41})},
  };
  for (const CutCase& c : cases) EXPECT_EQ(DecodeTimed(c.pieces), c.want) << c.name;
}

}  // namespace
