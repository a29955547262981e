// The shell's side of the terminal: what is left in its input queue when the
// program ends, and keys typed before the program took the terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/pty_run.h"
#include "tests/support/pty_session.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::PtySession;
using testing_support::Trimmed;

using testing_support::ReadFile;

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    }
  }
  return out;
}

// The launcher, then what a shell would read next: everything waiting in
// the terminal's input queue, as bytes, into the file "left".
PtyOptions LauncherThenReader(int answer_delay_ms) {
  PtyOptions options;
  options.program = "/bin/sh";
  options.args = {"-c",
                  "\"$0\"; stty -icanon -echo min 0 time 5; dd bs=256 count=1 of=left 2>/dev/null",
                  TARNWICK_BINARY};
  options.answer_delay_ms = answer_delay_ms;
  options.env.push_back({"SDL_AUDIODRIVER", "dummy"});
  return options;
}

// Keys typed while the closing sound plays are the shell's; no answer to a
// query reaches it, whether the terminal answers at once, slowly (inside
// the probe's limit) or only after the probe gave up.
TEST(HandBack, TypeAheadStaysAndNoAnswerLeaks) {
  for (const int delay : {0, 200, 400}) {
    PtyRun run(LauncherThenReader(delay));
    PtySession& pty = run.pty;
    ASSERT_TRUE(pty.WaitForText(13, "?")) << "delay " << delay;
    ASSERT_TRUE(pty.WaitUntil([&] { return pty.screen().cursor_visible(); }));
    pty.Send("2\r");
    ASSERT_TRUE(pty.WaitUntil([&] {
      return pty.screen().RowText(15).find("Gentlemen") != std::string::npos;
    })) << "delay "
        << delay;
    pty.Send("ls\r");
    ASSERT_TRUE(pty.WaitExit(15000).has_value()) << "delay " << delay;
    // Enter stays CR when it came while the program still held the terminal
    // raw, and is LF when it came after the shell's modes were back.
    const std::string left = Escaped(ReadFile(run.dir.path() + "/left"));
    EXPECT_TRUE(left == "ls\\x0d" || left == "ls\\x0a")
        << left << ", answers delayed " << delay << " ms";
  }
}

// Keys typed while the terminal was still cooked (Enter arrived as LF) are
// taken as the keys pressed: "3" and Enter answer the prompt.
TEST(HandBack, KeysTypedBeforeRawModeAreTheKeysPressed) {
  PtyOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", "while [ ! -e go ]; do sleep 0.02; done; exec \"$0\"", TARNWICK_BINARY};
  options.env.push_back({"SDL_AUDIODRIVER", "dummy"});
  PtyRun run(options);
  PtySession& pty = run.pty;
  pty.Send("3\r");
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.output().find("3\r\n") != std::string::npos; }))
      << "the cooked terminal echoed the line";
  { std::ofstream(run.dir.path() + "/go") << ""; }
  const auto code = pty.WaitExit(15000);
  ASSERT_TRUE(code.has_value()) << "the program took the answer and ended";
  EXPECT_EQ(*code, 0);
  bool answered = false;
  for (int r = 1; r <= 25; ++r)
    answered |= Trimmed(pty.screen().RowText(r)) == std::string(34, ' ') + "? 3";
  EXPECT_TRUE(answered) << "the prompt shows the answer 3";
}

}  // namespace
