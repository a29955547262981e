// A terminal that answers the start-up queries late, in pieces, or with
// crafted bytes, and keys typed for the shell among its answers: the answer
// at the prompt is what the user typed, and the shell gets only the keys
// typed for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/key_press_wait.h"
#include "tests/support/pty_run.h"
#include "tests/support/pty_session.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::PtySession;
using testing_support::ReadFile;
using testing_support::Trimmed;

// The launcher, then what a shell would read next: everything waiting in
// the terminal's input queue, into the file "left".
PtyOptions LauncherThenReader() {
  PtyOptions options;
  options.program = "/bin/sh";
  options.args = {"-c",
                  "\"$0\"; stty -icanon -echo min 0 time 5; dd bs=256 count=1 of=left 2>/dev/null",
                  TARNWICK_BINARY};
  options.answer_queries = false;
  options.env.push_back({"SDL_AUDIODRIVER", "dummy"});
  return options;
}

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

// Bytes the terminal sends `after_ms` after the one before.
struct Piece {
  int after_ms;
  std::string bytes;
};

void SendPieces(PtySession& pty, const std::vector<Piece>& pieces) {
  for (const Piece& p : pieces) {
    pty.WaitUntil([] { return false; }, p.after_ms);
    pty.Send(p.bytes);
  }
}

struct LateCase {
  const char* name;
  std::vector<Piece> answers;  // once the probe has given up on them
  std::string during_sound;    // typed, with whatever else, while the sound plays
  std::string shell = "ls";    // what the shell gets, Enter aside
};

const std::string kXtermAnswers =
    "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?2026;2$y\x1b[1;1R\x1b[?62;22c";

const LateCase kLateCases[] = {
    {"every answer cut after its Esc, 200 ms apart",
     {{400, "\x1bP>|XTerm(379)\x1b\\\x1b"},
      {200, "[>41;379;0c\x1b"},
      {200, "[?2026;2$y\x1b"},
      {200, "[1;1R\x1b"},
      {200, "[?62;22c"}},
     "ls\r"},
    {"three pieces 40 ms apart",
     {{400, kXtermAnswers.substr(0, 20)},
      {40, kXtermAnswers.substr(20, 20)},
      {40, kXtermAnswers.substr(40)}},
     "ls\r"},
    {"a cursor report holding a command", {{400, "\x1b[1;\recho CANARY\r1R\x1b[?62;22c"}}, "ls\r"},
    {"no answer until the sound, then all with the shell's keys", {}, kXtermAnswers + "ls\r"},
    {"the sentinel with a CR inside, in time", {{0, "\x1b[1;1R\x1b[?62;22\rc"}}, "ls\r"},
    {"cut after its Esc, past the probe's late answers",
     {{3200, "\x1b"}, {300, "[1;1R\x1b"}, {300, "[?62;22c"}},
     "ls\r"},
    {"a 5,000-digit cursor report",
     {{400, "\x1b[" + std::string(5000, '1') + ";1R\x1b[?62;22c"}},
     "ls\r"},
    // Answered in time, with kitty's protocol: Ctrl+R, Enter, Esc, Ctrl+A.
    {"kitty's encodings typed for the shell",
     {{0, "\x1b[?0u\x1b[?62;22c"}},
     "\x1b[114;5u\x1b[27u\x1b[97;5u\x1b[13u",
     "\\x12\\x1b\\x01"},
};

TEST(LateReplies, NeitherTheAnswerNorTheShellGetsThem) {
  for (const LateCase& c : kLateCases) {
    PtyRun run(LauncherThenReader());
    PtySession& pty = run.pty;
    ASSERT_TRUE(pty.WaitUntil([&] { return pty.output().find("\x1b[c") != std::string::npos; }))
        << c.name << ": the probe";
    SendPieces(pty, c.answers);
    ASSERT_TRUE(pty.WaitUntil([&] {
      return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13;
    })) << c.name;
    pty.WaitUntil([] { return false; }, 300);  // the last answer taken in before the keys
    pty.Send("2\r");
    // The file patched: the sound plays, the closing text comes after it.
    ASSERT_TRUE(pty.WaitUntil([&] {
      return ReadFile(run.dir.path() + "/NASCAR.EXE").find("snowy.pcx") != std::string::npos;
    })) << c.name;
    pty.Send(c.during_sound);
    ASSERT_EQ(pty.WaitExit(15000), 0) << c.name;
    EXPECT_EQ(Trimmed(pty.screen().RowText(13)), std::string(34, ' ') + "? 2") << c.name;
    const std::string game = ReadFile(run.dir.path() + "/NASCAR.EXE");
    EXPECT_NE(game.find("snowy.pcx"), std::string::npos) << c.name;
    EXPECT_EQ(game.find("night.pcx"), std::string::npos) << c.name;
    const std::string left = Escaped(ReadFile(run.dir.path() + "/left"));
    EXPECT_EQ(left, c.shell + "\\x0d") << c.name << ": typed while the program held the terminal";
  }
}

// A late answer is no key: it neither ends the pause nor the key-press wait.
TEST(LateReplies, EndNeitherThePauseNorTheWait) {
  PtyRun run(LauncherThenReader());
  PtySession& pty = run.pty;
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.output().find("\x1b[c") != std::string::npos; }));
  pty.WaitUntil([] { return false; }, 300);  // the probe has given up
  pty.Send("\x13");                          // Ctrl+S: the pause
  // In the order asked, each cut after its Esc.
  SendPieces(pty, {{200, "\x1bP>|XTerm(379)\x1b\\\x1b"}, {200, "[1;1R\x1b"}, {300, "[?62;22c"}});
  EXPECT_FALSE(pty.WaitUntil([&] { return pty.screen().cursor_visible(); }, 1000))
      << "an answer ended the pause";
  pty.Send("3");  // ends the pause, untyped
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; }));
  ASSERT_EQ(::mkdir((run.dir.path() + "/nascar.exe").c_str(), 0755), 0);  // the failure's wait
  pty.Send("2\r");
  ASSERT_TRUE(testing_support::WaitForKeyPressWait(pty));
  SendPieces(pty, {{0, "\x1b[?62;22c\x1b[1;"}, {300, "1R"}});
  EXPECT_FALSE(pty.WaitExit(1000).has_value()) << "an answer ended the key-press wait";
  pty.Send(" ");
  EXPECT_EQ(pty.WaitExit(15000), 0);
  EXPECT_EQ(Trimmed(pty.screen().RowText(13)), std::string(34, ' ') + "? 2");
  EXPECT_EQ(Escaped(ReadFile(run.dir.path() + "/left")), "") << "nothing for the shell";
}

// The key that ends the key-press wait is the program's; the keys typed
// after it in the same breath are the shell's.
TEST(LateReplies, KeysAfterTheWaitsEndingKeyReachTheShell) {
  PtyOptions options = LauncherThenReader();
  options.answer_queries = true;
  PtyRun run(options);
  PtySession& pty = run.pty;
  ASSERT_EQ(::mkdir((run.dir.path() + "/nascar.exe").c_str(), 0755), 0);
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; }));
  pty.Send("2\r");
  ASSERT_TRUE(testing_support::EndKeyPressWait(pty, "\x1b[Als\r"));
  ASSERT_EQ(pty.WaitExit(15000), 0);
  const std::string left = Escaped(ReadFile(run.dir.path() + "/left"));
  EXPECT_TRUE(left == "ls\\x0d" || left == "ls\\x0a") << "the shell got " << left;
}

}  // namespace
