// How the program leaves the terminal: with no terminal at all, and when it
// is killed while the menu waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;

// A new session has no controlling terminal: the screen model is kept, the
// menu goes to the redirected output as plain bytes, no escape sequence.
TEST(TerminalEnds, NoControllingTerminal) {
  testing_support::TempDir temp;
  const std::string& dir = temp.path();
  { std::ofstream(dir + "/answer") << "q\r"; }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    const int in = ::open((dir + "/answer").c_str(), O_RDONLY);
    const int out = ::open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(TARNWICK_BINARY, TARNWICK_BINARY, nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string out = ReadFile(dir + "/out");
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no terminal, no escape sequences";
  EXPECT_NE(out.find("\r\n                                 Version 1.2\r\n"), std::string::npos)
      << out;
  EXPECT_EQ(ReadFile(dir + "/err"), "") << "nothing on standard error";
}

// Killed while the prompt waits: the terminal gets its settings, colours and
// cursor back all the same.
TEST(TerminalEnds, KilledWhileWaiting) {
  for (int sig : {SIGTERM, SIGHUP}) {
    testing_support::PtyOptions options;
    options.cwd = "/tmp";
    testing_support::PtySession pty(options);
    ASSERT_TRUE(pty.WaitForText(13, "?")) << pty.output();
    ASSERT_TRUE(pty.WaitUntil([&] { return pty.output().find("\x1b[?25h") != std::string::npos; }));
    ASSERT_FALSE(testing_support::SameSettings(pty.initial_settings(), pty.Settings()))
        << "raw mode while it runs";
    ::kill(pty.pid(), sig);
    pty.WaitExit();
    EXPECT_TRUE(testing_support::SameSettings(pty.initial_settings(), pty.Settings()))
        << "signal " << sig;
    EXPECT_TRUE(pty.screen().cursor_visible());
    pty.screen().Feed("$");
    EXPECT_EQ(pty.screen().Cell(13, 37).ch, U'$');
    EXPECT_EQ(pty.screen().Cell(13, 37).fg, -1) << "colours reset";
    EXPECT_FALSE(pty.screen().Cell(13, 37).blink);
  }
}

// The run ended with "q": where the shell's prompt comes, rxvt-unicode gets
// its own background (it draws no cursor on an explicit black cell), every
// other terminal the black the program left; the rows above stay black.
TEST(TerminalEnds, ShellCursorOnRxvtUnicodesOwnBackground) {
  struct Case {
    const char* term;
    int bg_at_cursor;
  };
  for (const Case tc : {Case{"rxvt-unicode-256color", -1}, Case{"alacritty", 0}}) {
    testing_support::PtyOptions options;
    options.cwd = "/tmp";
    options.term = tc.term;
    options.answer_queries = false;  // known by TERM alone
    testing_support::PtySession pty(options);
    ASSERT_TRUE(pty.WaitForText(13, "?")) << tc.term << pty.output();
    pty.Send("q\r");
    ASSERT_EQ(pty.WaitExit(), 0) << tc.term;
    auto& vt = pty.screen();
    EXPECT_TRUE(vt.cursor_visible()) << tc.term;
    const int row = vt.cursor_row(), col = vt.cursor_col();
    ASSERT_GT(row, 1) << tc.term;
    EXPECT_EQ(vt.Cell(row, col).bg, tc.bg_at_cursor) << tc.term << " at " << row << "," << col;
    EXPECT_EQ(vt.Cell(row, 80).bg, tc.bg_at_cursor) << tc.term << ", the rest of the row";
    EXPECT_EQ(vt.Cell(row - 1, 80).bg, 0) << tc.term << ", the row above";
  }
}

}  // namespace
