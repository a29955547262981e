// The built program given arguments in a pseudo-terminal, in a game
// directory: --help and --version answer on standard output, anything else
// is a one-line usage on standard error, and neither the terminal's modes
// nor any file of the directory change.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::ReadFile;
using testing_support::TempDir;

constexpr const char* kUsage =
    "Usage: tarnwick [--help | --version] (a run takes no arguments)\r\n";
// The help's closing lines: the manual installed and in the source tree.
constexpr const char* kManual =
    "man 6 tarnwick\nBefore installing, from the source tree: man -l doc/tarnwick.6\n";

// Every file of the directory with its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
  // Ordered by file name, so two snapshots compare with a single ==, which catches added, removed
  // and altered files alike.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename()] = ReadFile(entry.path());
  }
  return files;
}

// termios has no == of its own. The flags and control characters are compared one by one; line
// speeds are left out.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out_begins;   // standard output's start ("": nothing at all)
  std::string out_has;      // and a text it holds
  std::string at_terminal;  // all the terminal shows (standard error)
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails.
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(CommandLineTest, AnswersWithoutARun) {
  const ArgumentsCase& c = GetParam();
  TempDir game;
  // A second directory, so that the captured output does not turn up as a new file in the game
  // directory's snapshot.
  TempDir out_dir;
  ASSERT_FALSE(game.path().empty());
  const std::string game_file(4096, 'g');
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // snapshot reads them.
  std::ofstream(game / "nascar.exe", std::ios::binary) << game_file;
  const auto before = Files(game.path());

  PtyOptions options;
  options.args = c.args;
  options.cwd = game.path();
  // With standard output in a file, whatever the terminal shows came by another way, such as
  // standard error.
  options.stdout_path = out_dir / "stdout";
  options.answer_queries = false;
  PtySession pty(options);
  ASSERT_EQ(pty.WaitExit(), c.status) << pty.output();

  const std::string out = ReadFile(out_dir / "stdout");
  if (c.out_begins.empty()) {
    EXPECT_EQ(out, "");
  } else {
    EXPECT_TRUE(out.starts_with(c.out_begins)) << out;
    // An empty out_has is found at position 0, so the Version case passes this check on its
    // beginning alone.
    EXPECT_NE(out.find(c.out_has), std::string::npos) << out;
  }
  EXPECT_EQ(pty.output(), c.at_terminal);
  EXPECT_TRUE(SameModes(pty.Settings(), pty.initial_settings()));
  EXPECT_EQ(Files(game.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(ArgumentsCase{"Help", {"--help"}, 0, "Usage: tarnwick\n", kManual, ""},
                    ArgumentsCase{
                        "Version", {"--version"}, 0, "tarnwick " TARNWICK_VERSION "\n", "", ""},
                    ArgumentsCase{"ShortHelpIsNoOption", {"-h"}, 2, "", "", kUsage},
                    ArgumentsCase{"StrayArgument", {"nascar.exe"}, 2, "", "", kUsage},
                    // Windows's way of asking for help is a path here.
                    ArgumentsCase{"SlashQuestionIsAnArgument", {"/?"}, 2, "", "", kUsage},
                    ArgumentsCase{"EmptyArgument", {""}, 2, "", "", kUsage},
                    ArgumentsCase{"OptionWithAnExtra", {"--help", "--version"}, 2, "", "", kUsage},
                    ArgumentsCase{"OptionWithATail", {"--versions"}, 2, "", "", kUsage}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

// Writes to /dev/full fail with "no space left". Buffered output may meet that only when it is
// flushed, so the program has to check the flush as well as the write. The status is 1, apart from
// the 2 of a usage error.
TEST(CommandLineTest, AnAnswerThatCannotBeWrittenFails) {
  PtyOptions options;
  options.args = {"--version"};
  options.stdout_path = "/dev/full";
  options.answer_queries = false;
  PtySession pty(options);
  EXPECT_EQ(pty.WaitExit(), 1);
  EXPECT_EQ(pty.output(), "tarnwick: cannot write to standard output: No space left on device\r\n");
}

// Started with standard output closed (`tarnwick --help >&-`): the answer
// has nowhere to go, which is a failure, not a silent success.
TEST(CommandLineTest, AnAnswerWithStandardOutputClosedFails) {
  for (const char* option : {"--help", "--version"}) {
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these in the order added: standard output closed, the pipe's write end
    // put on standard error, the unused read end closed.
    posix_spawn_file_actions_addclose(&actions, 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    char* argv[] = {const_cast<char*>(TARNWICK_BINARY), const_cast<char*>(option), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 is the only success.
    ASSERT_EQ(posix_spawn(&pid, TARNWICK_BINARY, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    std::string said;
    char buf[256];
    // Reading ends when no write end is left open, which is why the parent closes its own first.
    // Draining before waitpid keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) said.append(buf, n);
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << option;
    EXPECT_EQ(WEXITSTATUS(status), 1) << option;
    EXPECT_EQ(said, "tarnwick: cannot write to standard output: Bad file descriptor\n") << option;
  }
}

}  // namespace
