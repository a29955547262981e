// The built program blinking the prompt itself in a terminal that shows
// SGR 5 steady, read back through libvterm.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_run.h"
#include "tests/support/pty_session.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::PtySession;

// Alacritty by its TERM (it answers nothing here): the "?" is hidden and
// shown again while the prompt waits, never sent as SGR 5, and shown when
// the program has ended.
TEST(BlinkOnTerminal, PromptBlinksWhereTheTerminalShowsBlinkSteady) {
  PtyOptions options;
  options.term = "alacritty";
  options.answer_queries = false;
  PtyRun run(options);
  PtySession& pty = run.pty;
  const auto prompt_shown = [&] { return pty.screen().Cell(13, 35).ch == U'?'; };
  ASSERT_TRUE(pty.WaitUntil(prompt_shown)) << pty.output();
  ASSERT_TRUE(pty.WaitUntil([&] { return !prompt_shown(); })) << "hidden in the dark phase";
  EXPECT_TRUE(pty.screen().cursor_visible());
  EXPECT_EQ(pty.screen().cursor_row(), 13);
  EXPECT_EQ(pty.screen().cursor_col(), 37) << "the cursor stays at the prompt";
  ASSERT_TRUE(pty.WaitUntil(prompt_shown)) << "shown again";
  EXPECT_FALSE(pty.screen().Cell(13, 35).blink) << "no SGR 5 where it would show steady";
  EXPECT_EQ(pty.screen().Cell(13, 35).fg, 14);
  pty.Send("q\r");
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_TRUE(prompt_shown()) << "left shown at the end";
}

}  // namespace
