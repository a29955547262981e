// tarnwick.exe given arguments under Wine: /? answers as --help does, the
// help names the README that comes with the program rather than a manual
// page, and other Windows-looking options are usage errors.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/wine/wine_run.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::ReadFile;
using testing_support::TempDir;
using wine_test::UnderWine;

constexpr int kRunMs = 60000;
// Must fit on one console row: RunWith puts a newline after each row, so a wrapped message would
// not be found.
constexpr const char* kUsage = "Usage: tarnwick [--help | --version] (a run takes no arguments)";

struct Answer {
  // Empty when no exit code was had in time; an empty optional equals no number, so the status
  // checks then fail.
  std::optional<int> status;
  std::string out;       // standard output, a file
  std::string terminal;  // the console's rows as shown
};

// Runs the program once in a fresh directory with standard output sent to a file, which keeps
// apart what it prints there and what reaches the console.
Answer RunWith(const std::string& argument) {
  TempDir dir;
  PtyOptions options = UnderWine(dir);
  options.args.push_back(argument);
  options.stdout_path = dir / "out.txt";
  options.answer_queries = false;
  PtySession pty(options);
  Answer answer;
  // The wait comes before the file and the screen are read, so that both hold the output of a
  // finished run.
  answer.status = pty.WaitExit(kRunMs);
  answer.out = ReadFile(dir / "out.txt");
  for (int row = 1; row <= pty.screen().rows(); ++row) {
    answer.terminal += testing_support::Trimmed(pty.screen().RowText(row)) + "\n";
  }
  return answer;
}

TEST(WineCommandLine, SlashQuestionIsTheHelpWhichNamesTheReadme) {
  const Answer help = RunWith("--help");
  ASSERT_EQ(help.status, 0) << help.terminal;
  EXPECT_TRUE(help.out.starts_with("Usage: tarnwick\r\n")) << help.out;
  EXPECT_TRUE(
      help.out.ends_with("More in README.txt, which comes with tarnwick.exe in its zip.\r\n"))
      << help.out;
  EXPECT_NE(help.out.find("  --help, /?  show this help and exit\r\n"), std::string::npos);
  // The space after "man" keeps a word such as "many" from counting as a reference to a manual
  // page.
  EXPECT_EQ(help.out.find("man "), std::string::npos) << help.out;

  const Answer slash = RunWith("/?");
  ASSERT_EQ(slash.status, 0) << slash.terminal;
  // Comparing with the whole of the --help output carries every check above over to /?.
  EXPECT_EQ(slash.out, help.out);
}

TEST(WineCommandLine, OtherSlashOptionsAreUsageErrors) {
  for (const char* argument : {"/h", "-?", "/??", "/help"}) {
    const Answer answer = RunWith(argument);
    EXPECT_EQ(answer.status, 2) << argument;
    // The message belongs on the console: a redirected standard output stays empty on a usage
    // error.
    EXPECT_EQ(answer.out, "") << argument;
    EXPECT_NE(answer.terminal.find(kUsage), std::string::npos) << argument << answer.terminal;
  }
}

}  // namespace
