// The terminal's replies among the keys: whole, cut across reads, late, mixed
// with keys, or crafted to hold line ends and commands, they never become
// keys and never reach the shell; the keys around them do, in the bytes the
// shell gets for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/posix/terminal/key_decoder.h"
#include "machine/posix/terminal/terminal_probe.h"
#include "machine/posix/terminal/terminal_replies.h"
#include "tests/line_input/line_keys.h"

namespace machine::posix {

// The modes a program would have set, on a decoder of the test's own.
struct KeyDecoderTestAccess {
  static void SetModes(KeyDecoder& decoder, const KeyModes& modes) { decoder.modes_ = modes; }
};

}  // namespace machine::posix

namespace {

using machine::KeyCode;
using machine::KeyForCharacter;
using machine::MakeKey;
using machine::posix::KeyDecoder;
using machine::posix::KeyDecoderTestAccess;
using machine::posix::TerminalFeatures;
using machine::posix::TypedKey;
using Clock = KeyDecoder::Clock;
namespace scan = machine::scan;

// Bytes that arrive `at_ms` after the probe's end.
struct Piece {
  int at_ms;
  std::string bytes;
};

// What the probe heard before it gave up.
enum class Probe {
  kNoAnswer,  // nothing came in its time: every answer is late
  kAnswered,  // all answers came: anything later was asked by no one
  kKitty,     // answered, with kitty's keyboard protocol on
};

struct ReplyCase {
  const char* name;
  Probe probe;
  std::vector<Piece> pieces;
  std::vector<KeyCode> keys;     // the keys taken
  std::string shell;             // what the shell gets for them, none taken
  bool keypad_transmit = false;  // the keypad's application mode was on
  bool st = false;               // on st
};

std::vector<KeyCode> Text(std::string_view text) {
  std::vector<KeyCode> keys;
  for (const char c : text) keys.push_back(KeyForCharacter(static_cast<std::uint8_t>(c)));
  return keys;
}

std::vector<KeyCode> Plus(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// xterm's whole first round of answers.
const std::string kXtermAnswers =
    "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?2026;2$y\x1b[1;1R\x1b[?62;22c";

// The answers in pieces cut `gap_ms` apart, at every `step` bytes.
std::vector<Piece> InPieces(const std::string& bytes, std::size_t step, int first_ms, int gap_ms) {
  std::vector<Piece> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    pieces.push_back({first_ms + static_cast<int>(pieces.size()) * gap_ms, bytes.substr(at, step)});
  }
  return pieces;
}

std::vector<Piece> Then(std::vector<Piece> pieces, Piece more) {
  pieces.push_back(std::move(more));
  return pieces;
}

std::vector<ReplyCase> Cases() {
  const auto ls = Text("ls\r");
  return {
      // Whole, late, in the same read as keys typed for the shell.
      {"primary attributes", Probe::kNoAnswer, {{400, "\x1b[?62;22cls\r"}}, ls, "ls\r"},
      {"cursor report", Probe::kNoAnswer, {{400, "\x1b[1;1Rls\r"}}, ls, "ls\r"},
      {"terminal name", Probe::kNoAnswer, {{400, "\x1bP>|XTerm(379)\x1b\\ls\r"}}, ls, "ls\r"},
      {"all of xterm's answers", Probe::kNoAnswer, {{300, kXtermAnswers + "ls\r"}}, ls, "ls\r"},
      {"keys between the answers",
       Probe::kNoAnswer,
       {{300, "l\x1b[?2026;2$y\x1b[1;1Rs\x1b[?62;22c\r"}},
       ls,
       "ls\r"},
      // Cut across reads: 40 ms apart, and past the lone Esc's wait.
      {"three pieces 40 ms apart", Probe::kNoAnswer,
       Then(InPieces(kXtermAnswers, 22, 300, 40), {600, "ls\r"}), ls, "ls\r"},
      {"a piece a byte", Probe::kNoAnswer, Then(InPieces(kXtermAnswers, 1, 250, 2), {800, "ls\r"}),
       ls, "ls\r"},
      {"cut after the Esc, 300 ms apart",
       Probe::kNoAnswer,
       {{200, "\x1b"}, {500, "[?62;22c"}, {700, "ls\r"}},
       ls,
       "ls\r"},
      {"cut after ESC [, 250 ms apart",
       Probe::kNoAnswer,
       {{200, "\x1b["}, {450, "?64;1;2;6;9c"}, {600, "ls\r"}},
       ls,
       "ls\r"},
      {"every answer cut, 160 to 300 ms apart",
       Probe::kNoAnswer,
       {{200, "\x1bP>|XTerm(3"},
        {360, "79)\x1b\\\x1b"},
        {600, "[>41;379;0c\x1b[?"},
        {900, "2026;2$y\x1b[1;"},
        {1100, "1R\x1b"},
        {1400, "[?62;22c"},
        {1500, "ls\r"}},
       ls,
       "ls\r"},
      {"an unasked report cut in its parameters",
       Probe::kAnswered,
       {{0, "\x1b[?2026;"}, {400, "2$yls\r"}},
       ls,
       "ls\r"},
      // Crafted: line ends and a command inside, or far too long.
      {"a cursor report holding a command",
       Probe::kNoAnswer,
       {{300, "\x1b[1;\recho CANARY\r1R"}, {900, "2\r"}},
       Text("2\r"),
       "2\r"},
      {"the same, cut at its line ends",
       Probe::kNoAnswer,
       {{300, "\x1b[1;\r"}, {350, "echo CANARY\r"}, {400, "1R"}, {900, "2\r"}},
       Text("2\r"),
       "2\r"},
      {"a cursor report holding a command with digits",
       Probe::kNoAnswer,
       {{300, "\x1b[1;\recho 12CANARY 3e\r1R"}, {900, "2\r"}},
       Text("2\r"),
       "2\r"},
      {"a 5,000-digit cursor report",
       Probe::kNoAnswer,
       {{300, "\x1b[" + std::string(5000, '9') + ";1R"}, {900, "2\r"}},
       Text("2\r"),
       "2\r"},
      {"a status string with a line end",
       Probe::kAnswered,
       {{100, "\x1bP1$r\rrm -rf x\r\x1b\\2\r"}},
       Text("2\r"),
       "2\r"},
      {"colour and graphics replies nobody asked for",
       Probe::kAnswered,
       {{100, "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b_Gi=1;OK\x1b\\\x1b]10;rgb:ffff/ffff/ffff\a2\r"}},
       Text("2\r"),
       "2\r"},
      {"a private report with a line end inside",
       Probe::kAnswered,
       {{100, "\x1b[?62;\r22c2\r"}},
       Text("2\r"),
       "2\r"},
      // What stays a key.
      {"modified F3 once the report has come",
       Probe::kAnswered,
       {{100, "\x1b[1;2R"}},
       {MakeKey(scan::kShiftF1 + 2, 0)},
       "\x1b[1;2R"},
      {"Esc typed by the user",
       Probe::kAnswered,
       {{100, "\x1b"}, {400, "2\r"}},
       Plus({line_test::kEsc}, Text("2\r")),
       "\x1b"
       "2\r"},
      {"Esc while answers are due waits for them",
       Probe::kNoAnswer,
       {{100, "\x1b"}, {1300, "2\r"}},
       Plus({line_test::kEsc}, Text("2\r")),
       "\x1b"
       "2\r"},
      {"an arrow, then the shell's keys",
       Probe::kAnswered,
       {{100, "\x1b[Als\r"}},
       Plus({line_test::kUp}, ls),
       "\x1b[Als\r"},
      // kitty's protocol: legacy bytes for the shell.
      {"kitty's encodings",
       Probe::kKitty,
       {{100, "\x1b[114;5u\x1b[13u\x1b[27u\x1b[97;5u"}},
       {MakeKey(0x13, 0x12), line_test::kEnter, line_test::kEsc, MakeKey(0x1E, 0x01)},
       "\x12\r\x1b\x01"},
      {"kitty's Alt, Shift+Tab and F1",
       Probe::kKitty,
       {{100, "\x1b[120;3u\x1b[9;2u\x1b[P"}},
       {MakeKey(0x2D, 0), line_test::kShiftTab, line_test::kF1},
       "\x1bx\x1b[Z\x1bOP"},
      {"xterm's modifyOtherKeys is the user's own: as it came",
       Probe::kAnswered,
       {{100, "\x1b[27;5;13~"}},
       {line_test::kCtrlEnter},
       "\x1b[27;5;13~"},
      // The keypad's application mode: the shell gets the keys as sent outside it.
      {"application cursor keys and keypad",
       Probe::kAnswered,
       {{100, "\x1bOA\x1bOD\x1bOq\x1bOM\x1bOP"}},
       {line_test::kUp, line_test::kLeft, KeyForCharacter('1'), line_test::kEnter, line_test::kF1},
       "\x1b[A\x1b[D1\r\x1bOP",
       true},
      // st outside the keypad's application mode.
      {"st's Delete, Insert, Ctrl+End",
       Probe::kAnswered,
       {{100, "\x1b[P\x1b[4h\x1b[J"}},
       {line_test::kDel, line_test::kIns, line_test::kCtrlEnd},
       "\x1b[P\x1b[4h\x1b[J"},
      // st in it: the same keys in their keypad forms go back in st's own;
      // modified ones, whose form outside it is not known, not at all.
      {"st's editing keys in keypad mode",
       Probe::kAnswered,
       {{100, "\x1b[3~\x1b[2~\x1b[1;5F\x1b[1~\x1b[4~\x1b[5~\x1b[3;5~\x1b[1;2H"}},
       {line_test::kDel, line_test::kIns, line_test::kCtrlEnd, line_test::kHome, line_test::kEnd,
        line_test::kPgUp, MakeKey(0x93, 0), line_test::kHome},
       "\x1b[P\x1b[4h\x1b[J\x1b[H\x1b[4~\x1b[5~",
       true,
       true},
  };
}

TerminalFeatures Heard(Probe probe) {
  TerminalFeatures f;
  f.sentinels_asked = 1;
  if (probe != Probe::kNoAnswer) {
    f.sentinels = 1;
    f.answered = true;
    f.cursor_row = f.cursor_col = 1;
  }
  f.kitty_keyboard = probe == Probe::kKitty;
  return f;
}

// Feeds the pieces at their times; a wait that runs out between them
// expires as the keyboard's loop would let it.
std::vector<TypedKey> Decode(const ReplyCase& c) {
  KeyDecoder decoder;
  const Clock::time_point start = Clock::time_point{} + std::chrono::hours(1);
  decoder.Expect(Heard(c.probe), start);
  if (c.keypad_transmit)
    KeyDecoderTestAccess::SetModes(
        decoder,
        {.kitty = c.probe == Probe::kKitty, .keypad_transmit = true, .st_editing_keys = c.st});
  std::vector<TypedKey> keys;
  Clock::time_point now = start;
  const auto pass_until = [&](Clock::time_point until) {
    for (int left = decoder.TimeoutMs(now); left >= 0; left = decoder.TimeoutMs(now)) {
      const Clock::time_point due = now + std::chrono::milliseconds(left);
      if (due > until) break;
      now = due;
      decoder.Expire(now, keys);
    }
    now = until;
  };
  for (const Piece& p : c.pieces) {
    pass_until(start + std::chrono::milliseconds(p.at_ms));
    decoder.Feed(p.bytes, now, keys);
  }
  pass_until(now + std::chrono::seconds(10));
  EXPECT_FALSE(decoder.pending()) << c.name;
  return keys;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (const unsigned char b : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, b >= 0x20 && b < 0x7F ? "%c" : "\\x%02x", b);
    out += hex;
  }
  return out;
}

TEST(ReplyForms, NeverKeysNeverTheShells) {
  for (const ReplyCase& c : Cases()) {
    const std::vector<TypedKey> keys = Decode(c);
    std::vector<KeyCode> taken;
    std::string shell;
    for (const TypedKey& k : keys) {
      taken.push_back(k.stroke.key);
      shell += k.shell_bytes;
    }
    EXPECT_EQ(taken, c.keys) << c.name;
    EXPECT_EQ(Printable(shell), Printable(c.shell)) << c.name;
  }
}

// Keys typed while the probe ran, never read by the keyboard, go back to the
// shell as keys: the probe's answers and a cut one at the end are dropped.
TEST(ReplyForms, UnreadInputGivesTheShellOnlyItsKeys) {
  TerminalFeatures heard = Heard(Probe::kNoAnswer);
  EXPECT_EQ(Printable(machine::posix::ShellBytesOf("ls\x1b[?62;22c\r\x1b[1;", heard)),
            Printable("ls\r"));
  EXPECT_EQ(Printable(machine::posix::ShellBytesOf("\x1b", heard)), Printable("\x1b"))
      << "a lone Esc is the key";
}

// A sequence cut across the hand-back is read on to its end from the
// terminal, and only that far: a reply's rest never reaches the shell, a
// key does in its bytes, and what follows stays in the queue.
TEST(ReplyForms, CutAtTheHandBackIsReadToItsEnd) {
  struct CutCase {
    const char* name;
    std::string cut;    // what the keyboard had read of it
    std::string rest;   // what the terminal sends after, then "ls"
    std::string shell;  // what the hand-back keeps for the shell
    std::string left;   // what stays in the queue
  };
  const CutCase cases[] = {
      {"cursor report cut after Esc [", "\x1b[", "1;2R", "", "ls"},
      {"mode report cut inside", "\x1b[?2026", ";2$y", "", "ls"},
      {"terminal name cut after Esc P", "\x1bP", ">|XTerm(379)\x1b\\", "", "ls"},
      {"broken reply, skipped to its end", "\x1b[0\x01", "0c", "", "ls"},
      {"Alt+x", "\x1b", "x", "\x1bx", "ls"},
      {"Alt+Up", "\x1b", "\x1b[A", "\x1b\x1b[A", "ls"},
  };
  for (const CutCase& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string sent = c.rest + "ls";
    ASSERT_EQ(::write(fds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ::close(fds[1]);
    const std::string shell =
        machine::posix::ReadCutToItsEnd(fds[0], c.cut, 1000, Heard(Probe::kNoAnswer));
    EXPECT_EQ(Printable(shell), Printable(c.shell)) << c.name;
    char buf[64];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    EXPECT_EQ(Printable(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0)),
              Printable(c.left))
        << c.name;
    ::close(fds[0]);
  }
  // Nothing more comes within the limit: a lone Esc is the key, a cut reply
  // is dropped.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(machine::posix::ReadCutToItsEnd(fds[0], "\x1b", 0, Heard(Probe::kNoAnswer)), "\x1b");
  EXPECT_EQ(machine::posix::ReadCutToItsEnd(fds[0], "\x1b[?6", 0, Heard(Probe::kNoAnswer)), "");
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
