// The start-up probe's answers, taken out of input that may hold keys too
// and may arrive in any pieces.
#include "machine/posix/terminal/terminal_probe.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/console/probe_replies.h"

namespace {

using machine::posix::TerminalFeatures;
using testing_support::TakeProbeReplies;

// One input and what must come of it. A result that no reply in `input` reports stays 0 or false,
// and `typed` holds the bytes that are left for the keyboard.
struct ProbeCase {
  const char* name;
  std::string input;
  bool answered, sync, kitty;
  int kitty_flags, style, row, col;
  std::string typed;
};

// The inputs that count as answered hold a reply ending in "c", the sentinel. For sync, the mode
// report "2026;0" gives false, "2026;1" and "2026;2" give true.
const ProbeCase kCases[] = {
    {"xterm", "\x1b[?2026;0$y\x1bP1$r2 q\x1b\\\x1b[7;12R\x1b[?64;1;2c", true, false, false, 0, 2, 7,
     12, ""},
    {"kitty with sync", "\x1b[?2026;2$y\x1bP1$r1 q\x1b\\\x1b[1;1R\x1b[?0u\x1b[?62;c", true, true,
     true, 0, 1, 1, 1, ""},
    {"foot with flags", "\x1b[?2026;1$y\x1b[3;4R\x1b[?5u\x1b[?62;4c", true, true, true, 5, 0, 3, 4,
     ""},
    {"rejected status string", "\x1bP0$r\x1b\\\x1b[?1;2c", true, false, false, 0, 0, 0, 0, ""},
    {"keys typed around the answers", "q\x1b[A\x1b[5;9R2\x1b[?6c\r", true, false, false, 0, 0, 5, 9,
     "q\x1b[A2\r"},
    {"a colour reply and an Alt key among the answers",
     "\x1b]11;rgb:0000/0000/0000\a\x1b\x1b[?1u\x1b[?6c", true, false, true, 1, 0, 0, 0, "\x1b"},
    {"no answer at all", "abc", false, false, false, 0, 0, 0, 0, "abc"},
    {"a report after the sentinel is a key (modified F3)", "\x1b[?6c\x1b[1;2R", true, false, false,
     0, 0, 0, 0, "\x1b[1;2R"},
};

TEST(TerminalProbe, AnswersAndTypedKeysInAnyPieces) {
  for (const ProbeCase& tc : kCases) {
    // One byte at a time, three, then the whole input at once. In pieces of three, "\x1b[?6c"
    // comes as "\x1b[?" and "6c", so a reply is cut in its middle.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, tc.input.size()}) {
      TerminalFeatures f;
      std::string typed, pending;
      for (std::size_t at = 0; at < tc.input.size(); at += piece) {
        // Bytes the last call left in `pending` stay in front of the next piece, so a reply begun
        // there can be completed. At the end of the input substr gives a shorter piece.
        pending += tc.input.substr(at, piece);
        TakeProbeReplies(pending, f, typed);
      }
      // Bytes still held back at the end belong to no reply, so they count as typed, after those
      // already handed over.
      typed += pending;
      const std::string what = std::string(tc.name) + ", pieces of " + std::to_string(piece);
      EXPECT_EQ(f.answered, tc.answered) << what;
      EXPECT_EQ(f.synchronized_output, tc.sync) << what;
      EXPECT_EQ(f.kitty_keyboard, tc.kitty) << what;
      EXPECT_EQ(f.kitty_flags, tc.kitty_flags) << what;
      EXPECT_EQ(f.cursor_style, tc.style) << what;
      EXPECT_EQ(f.cursor_row, tc.row) << what;
      EXPECT_EQ(f.cursor_col, tc.col) << what;
      EXPECT_EQ(typed, tc.typed) << what;
    }
  }
}

}  // namespace
