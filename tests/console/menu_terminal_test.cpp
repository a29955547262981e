// The built program in an 80 x 25 pseudo-terminal, read back through libvterm.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/pty_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::Trimmed;

// One expected row of the screen. Rows count from 1, and the text keeps its leading spaces, so the
// character at index c - 1 belongs in column c.
struct Row {
  int row;
  int colour;  // DOS colour of the text
  bool blink;
  std::string text;
};

// Rows 1, 6, 10 and 12 are missing because ExpectMenu wants them empty. Trailing spaces are left
// out of the texts, since the rows read back are trimmed before they are compared.
const Row kMenuRows[] = {
    {2, 14, false, "                            `Tarnwick for NASCAR'"},
    {3, 14, false, "                                 Version 1.2"},
    {4, 14, false, "                        Written by the Tarnwick crew."},
    {5, 14, false, "                         #17 Quillon Motorworks Team"},
    {7, 1, false, "                             [1]  - Night racing"},
    {8, 15, false, "                             [2]  - Snow Racing."},
    {9, 7, false, "                             [3]  - Normal Racing."},
    {11, 12, false, "                                 [Q]  - Quit"},
    {13, 14, true, "                                  ?"},
};

using testing_support::TempDir;

// Works while the prompt waits as well as after the program has ended. The checks are EXPECTs, so
// one wrong cell doesn't hide the others.
void ExpectMenu(PtySession& pty) {
  auto& vt = pty.screen();
  for (int r : {1, 6, 10, 12}) EXPECT_EQ(Trimmed(vt.RowText(r)), "") << "row " << r;
  for (const Row& m : kMenuRows) {
    const std::string shown = Trimmed(vt.RowText(m.row));
    // An answer may already be echoed after the question mark, so this row is compared only up to
    // the length of the expected text; the other rows must match whole.
    if (m.row == 13) {  // the prompt, then what was typed
      EXPECT_EQ(shown.substr(0, m.text.size()), m.text);
    } else {
      EXPECT_EQ(shown, m.text) << "row " << m.row;
    }
    // Only columns up to the end of the text are checked for colour. The background counts for
    // blanks too, so it is tested before they are skipped; a blank shows no foreground or blink to
    // compare.
    for (int c = 1; c <= static_cast<int>(m.text.size()); ++c) {
      const auto cell = vt.Cell(m.row, c);
      EXPECT_EQ(cell.bg, 0) << "black background at " << m.row << "," << c;
      if (m.text[c - 1] == ' ') continue;
      EXPECT_EQ(cell.fg, m.colour) << "colour at " << m.row << "," << c;
      EXPECT_EQ(cell.blink, m.blink) << "blink at " << m.row << "," << c;
    }
  }
}

// The launcher in a fresh directory.
using MenuRun = testing_support::PtyRun;

class MenuOnTerminal : public ::testing::TestWithParam<bool> {};

// The menu is checked after the exit, so this proves that it stays on the screen the shell gets
// back. The cursor must be at the start of row 14, just below the prompt.
TEST_P(MenuOnTerminal, TwelveRowsThenTheTerminalAsItWas) {
  PtyOptions options;
  if (GetParam()) options.env.push_back({"COLORTERM", "truecolor"});
  MenuRun run(options);
  PtySession& pty = run.pty;
  ASSERT_TRUE(pty.WaitForText(13, "?")) << pty.output();
  pty.Send("q\r");
  const auto code = pty.WaitExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  ExpectMenu(pty);
  auto& vt = pty.screen();
  // Row 2 has 28 spaces, so column 29 holds its first visible character. Its colour must be given
  // as RGB exactly when COLORTERM asked for truecolor.
  EXPECT_EQ(vt.Cell(2, 29).fg_rgb, GetParam());
  EXPECT_FALSE(vt.alt_screen_entered()) << "the normal screen keeps the menu";
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor_row(), 14);
  EXPECT_EQ(vt.cursor_col(), 1);
  EXPECT_TRUE(testing_support::SameSettings(pty.initial_settings(), pty.Settings()));
  // Colours are reset: what the shell prints next is plain.
  vt.Feed("$");
  // The character fed above lands where the program left the cursor, in row 14, column 1. A colour
  // of -1 is the terminal's default, unlike 0, which is an explicit black.
  const auto next = vt.Cell(14, 1);
  EXPECT_EQ(next.ch, U'$');
  EXPECT_EQ(next.fg, -1);
  EXPECT_EQ(next.bg, -1);
  EXPECT_FALSE(next.blink);
}

INSTANTIATE_TEST_SUITE_P(Colours, MenuOnTerminal, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Truecolor" : "Ansi16"; });

TEST(MenuOnTerminalEdges, RedirectedOutputLeavesTheScreenOnTheTerminal) {
  TempDir out_dir;
  PtyOptions options;
  options.stdout_path = out_dir.path() + "/out.txt";
  MenuRun run(options);
  // The prompt went to the file; the answer is echoed at the console's
  // cursor, which redirected output never moved from the top left.
  ASSERT_TRUE(run.pty.WaitUntil([&] {
    // The prompt's text can't be waited for on the screen here, so the sequence that shows the
    // cursor is the sign that input is awaited.
    return run.pty.output().find("\x1b[?25h") != std::string::npos;
  })) << run.pty.output();
  run.pty.Send("q\r");
  // An exit code that never came is an empty optional, which doesn't equal 0, so this also fails
  // when the program doesn't end.
  ASSERT_EQ(run.pty.WaitExit(), 0);
  std::ifstream in(options.stdout_path, std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  // The first 2 bytes are the line end of the empty row 1. The other 51 are 28 spaces, 21
  // characters of title and a line end.
  EXPECT_EQ(file.str().substr(0, 2 + 51),
            "\r\n                            `Tarnwick for NASCAR'\r\n");
  EXPECT_NE(file.str().find("                                 [Q]  - Quit\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(Trimmed(run.pty.screen().RowText(2)), "") << "the menu went to the file";
}

TEST(MenuOnTerminalEdges, SmallTerminalThenGrown) {
  PtyOptions options;
  options.rows = 10;
  options.cols = 40;
  MenuRun run(options);
  PtySession& pty = run.pty;
  ASSERT_TRUE(pty.WaitForText(9, "[3]")) << pty.output();
  // Forty columns cut the row: 28 spaces and the first 12 characters of the title. Row 9 likewise
  // keeps 29 spaces and 11 characters.
  EXPECT_EQ(pty.screen().RowText(2), "                            `Tarnwick fo");
  EXPECT_EQ(pty.screen().RowText(9), "                             [3]  - Norm");
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.output().find("\x1b[?25h") != std::string::npos; }))
      << "the prompt waits (its cursor is outside the small terminal)";
  pty.Resize(25, 80);
  ASSERT_TRUE(pty.WaitForText(13, "?", 3000)) << "the whole screen comes back";
  // Rows 11 and 13 and the text beyond column 40 had no place on the small terminal, so they show
  // only if the program draws again after the resize.
  ExpectMenu(pty);
  pty.Send("q\r");
  EXPECT_EQ(pty.WaitExit(), 0);
}

TEST(MenuOnTerminalEdges, TerminalThatAnswersNoQueries) {
  PtyOptions options;
  options.answer_queries = false;
  MenuRun run(options);
  ASSERT_TRUE(run.pty.WaitForText(13, "?")) << run.pty.output();
  ExpectMenu(run.pty);
  run.pty.Send("q\r");
  EXPECT_EQ(run.pty.WaitExit(), 0);
}

// The keypad's transmit mode is on from before the menu to every end, where
// the terminal's entry has it; the Linux console's has none.
TEST(MenuOnTerminalEdges, KeypadTransmitsWhileTheProgramRuns) {
  // One terminal type and one way to end the program. Empty on and off strings mean that no keypad
  // sequence may be sent.
  struct Case {
    const char* term;
    const char* end;  // keys typed at the prompt ("\x03": the break, then a key), "" SIGTERM
    const char* on;
    const char* off;
  };
  const Case cases[] = {
      {"st-256color", "q\r", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
      {"st-256color", "\x03", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
      {"st-256color", "", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"},
      {"rxvt-unicode-256color", "q\r", "\x1b=", "\x1b>"},
      {"linux", "q\r", "", ""},
  };
  for (const Case& c : cases) {
    PtyOptions options;
    options.term = c.term;
    MenuRun run(options);
    PtySession& pty = run.pty;
    // PrintToString keeps control characters such as the break readable in a failure message.
    const std::string what = std::string(c.term) + " ending by " +
                             (*c.end ? testing::PrintToString(std::string(c.end)) : "SIGTERM");
    ASSERT_TRUE(pty.WaitForText(13, "?")) << what;
    ASSERT_TRUE(pty.WaitUntil([&] { return pty.output().find("\x1b[?25h") != std::string::npos; }))
        << what;
    if (*c.end) {
      pty.Send(c.end);
      if (std::string(c.end) == "\x03") {
        // The prompt has already shown the cursor once, so finding that sequence anywhere proves
        // nothing. The last one must come after the message before the key is sent.
        ASSERT_TRUE(pty.WaitUntil([&] {
          return pty.output().find("Hit any key") != std::string::npos &&
                 pty.output().rfind("\x1b[?25h") > pty.output().find("Hit any key");
        })) << what;
        pty.Send(" ");
      }
    } else {
      ::kill(pty.pid(), SIGTERM);
    }
    // The output is searched only after the exit, because the off sequence is expected at the very
    // end. The exit code is not compared.
    pty.WaitExit();
    const std::string& out = pty.output();
    if (!*c.on) {
      EXPECT_EQ(out.find("\x1b="), std::string::npos) << what;
      EXPECT_EQ(out.find("\x1b[?1h"), std::string::npos) << what;
      continue;
    }
    const std::size_t on = out.find(c.on);
    ASSERT_NE(on, std::string::npos) << what;
    EXPECT_LT(on, out.find("Tarnwick for NASCAR")) << what << ": on before the menu";
    // The last off must follow the last on, so the mode ends switched off even if it was switched
    // several times in between.
    const std::size_t off = out.rfind(c.off);
    ASSERT_NE(off, std::string::npos) << what;
    EXPECT_GT(off, out.rfind(c.on)) << what << ": off at the end";
  }
}

}  // namespace
