// The built program blinking the prompt itself in a terminal that is not
// known to blink SGR 5, read back through libvterm.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_run.h"
#include "tests/support/pty_session.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::PtySession;

// Alacritty by its TERM (it answers nothing here), and libvterm answering
// as itself (as in Neovim's and Vim's :terminal, where SGR 5 shows
// steady): the "?" is hidden and shown again while the prompt waits, never
// sent as SGR 5, and shown when the program has ended.
TEST(BlinkOnTerminal, PromptBlinksWhereTheTerminalIsNotKnownToBlink) {
  struct Case {
    const char* term;
    bool answers;
  };
  for (const Case tc : {Case{"alacritty", false}, Case{"xterm-256color", true}}) {
    PtyOptions options;
    options.term = tc.term;
    options.answer_queries = tc.answers;
    options.features = "";
    PtyRun run(options);
    PtySession& pty = run.pty;
    const auto prompt_shown = [&] { return pty.screen().Cell(13, 35).ch == U'?'; };
    ASSERT_TRUE(pty.WaitUntil(prompt_shown)) << tc.term << pty.output();
    ASSERT_TRUE(pty.WaitUntil([&] { return !prompt_shown(); })) << "hidden in the dark phase";
    EXPECT_TRUE(pty.screen().cursor_visible()) << tc.term;
    EXPECT_EQ(pty.screen().cursor_row(), 13) << tc.term;
    EXPECT_EQ(pty.screen().cursor_col(), 37) << "the cursor stays at the prompt";
    ASSERT_TRUE(pty.WaitUntil(prompt_shown)) << "shown again";
    EXPECT_FALSE(pty.screen().Cell(13, 35).blink) << "no SGR 5 where it may show steady";
    EXPECT_EQ(pty.screen().Cell(13, 35).fg, 14) << tc.term;
    EXPECT_EQ(pty.output().find(";5m"), std::string::npos) << tc.term;
    pty.Send("q\r");
    ASSERT_EQ(pty.WaitExit(), 0) << tc.term;
    EXPECT_TRUE(prompt_shown()) << "left shown at the end";
  }
}

}  // namespace
