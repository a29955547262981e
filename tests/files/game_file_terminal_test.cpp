// The built program in a pseudo-terminal, in a directory with a stand-in
// game file: each answer typed, then the file and the screen as the user
// finds them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/files/child_run.h"
#include "tests/files/patch_model.h"
#include "tests/support/key_press_wait.h"
#include "tests/support/pty_session.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::Trimmed;
using namespace files_test;

PtyOptions In(const TempDir& dir) {
  PtyOptions options;
  options.cwd = dir.path();
  options.env.push_back({"SDL_AUDIODRIVER", "dummy"});
  return options;
}

// Types the answer once the prompt waits for it.
void Answer(PtySession& pty, const std::string& answer) {
  ASSERT_TRUE(pty.WaitUntil([&] {
    return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13;
  })) << pty.output();
  pty.Send(answer + "\r");
}

class AnswerAtTheTerminal : public ::testing::TestWithParam<AnswerNames> {};

TEST_P(AnswerAtTheTerminal, PatchesTheStandInGameFile) {
  const AnswerNames& a = GetParam();
  TempDir dir;
  const std::string before = Filler(1 << 20);
  ASSERT_TRUE(WriteFile(dir / "nascar.exe", before));
  PtySession pty(In(dir));
  Answer(pty, a.answer);
  ASSERT_EQ(pty.WaitExit(20000), 0) << pty.output();

  EXPECT_TRUE(ReadFile(dir / "nascar.exe") == Expected(before, a));
  EXPECT_FALSE(ReadFile(dir / "NASCAR.EXE")) << "no second file";
  const std::string closing = "                       Gentlemen,  Start Your Engines!";
  EXPECT_EQ(Trimmed(pty.screen().RowText(15)), a.names ? closing : "");
}

INSTANTIATE_TEST_SUITE_P(EveryAnswer, AnswerAtTheTerminal, ::testing::ValuesIn(AllAnswers()),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : info.param.answer) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           // gtest names must be unique: Q and q differ in case.
                           return "Answer_" + (name.empty() ? std::string("Empty") : name) + "_" +
                                  std::to_string(info.index);
                         });

TEST(GameFileAtTheTerminal, AMissingFileIsCreatedEmptyForQAndPatchedForAWritingAnswer) {
  for (const char* answer : {"q", "2"}) {
    TempDir dir;
    PtySession pty(In(dir));
    Answer(pty, answer);
    ASSERT_EQ(pty.WaitExit(20000), 0) << pty.output();
    const AnswerNames& names = std::string(answer) == "q" ? AllAnswers()[4] : AllAnswers()[1];
    EXPECT_EQ(ReadFile(dir / "NASCAR.EXE"), Expected(std::nullopt, names)) << answer;
  }
}

// A failure at the terminal: the report on the screen below the answer,
// then, after the key the end waits for, exit code 0.
TEST(GameFileAtTheTerminal, AFailureIsReportedOnTheScreen) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "nascar.exe").c_str(), 0755), 0);
  PtySession pty(In(dir));
  Answer(pty, "1");
  auto reported = [&] {
    for (int row = 14; row <= 25; ++row) {
      if (pty.screen().RowText(row).rfind("Path/File access error in ", 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(pty.WaitUntil(reported)) << pty.output();
  ASSERT_TRUE(testing_support::EndKeyPressWait(pty)) << pty.output();
  EXPECT_EQ(pty.WaitExit(20000), 0);
  EXPECT_FALSE(ReadFile(dir / "NASCAR.EXE"));
}

}  // namespace
