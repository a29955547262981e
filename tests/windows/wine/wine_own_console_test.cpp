// tarnwick.exe started as Explorer starts it, in a new console window of
// its own (Wine's console window on a virtual X display): the window is
// 80x25 with a buffer as wide for the run, stays after the last screen
// until a key is pressed, then has its buffer back; under cmd, sharing the
// console, it ends as it always has. Wine gives a new
// window 80x25 whatever size is asked, so the buffer's width (120 asked)
// is what shows the sizing and its giving back here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "tests/files/patch_model.h"
#include "tests/support/file_contents.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/wine/wine_run.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::ReadFile;
using testing_support::TempDir;

// A virtual X display of the test's own; display() is empty when none
// could be started.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The helper's report on a run answered "2" from a file in a new console
// (its buffer 120x30), with "cmd": under cmd /c in it.
struct NewConsoleRun {
  std::optional<int> status;
  std::string report;
  std::string game_file;
  std::string terminal;
};

// Waits until no Wine process of the prefix is left and its server has
// gone. A prefix's desktop keeps the X display (or none) it was started
// with while its server lives: a console window of a new process needs a
// desktop started on this test's display, and that desktop must not outlive
// the display.
void WaitForThePrefixToEnd() {
  const std::string command = std::string("WINEPREFIX='") + TARNWICK_WINEPREFIX + "' wineserver -w";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

NewConsoleRun InNewConsole(const VirtualDisplay& x, bool under_cmd) {
  WaitForThePrefixToEnd();
  TempDir dir;
  std::ofstream(dir / "NASCAR.EXE", std::ios::binary)
      << files_test::Filler(files_test::kPatchedSize);
  std::ofstream(dir / "answer.txt", std::ios::binary) << "2\r\n";
  PtyOptions options = wine_test::UnderWine(dir);
  options.args = {TARNWICK_OWN_CONSOLE_EXE, "Z:" + dir / "report.txt", TARNWICK_WINDOWS_EXE,
                  "Z:" + dir / "answer.txt", "Z:" + dir / "NASCAR.EXE"};
  if (under_cmd) options.args.push_back("cmd");
  options.env.emplace_back("DISPLAY", x.display());
  PtySession pty(options);
  NewConsoleRun run;
  run.status = pty.WaitExit(120000);
  run.report = ReadFile(dir / "report.txt");
  run.game_file = ReadFile(dir / "NASCAR.EXE");
  run.terminal = pty.output();
  WaitForThePrefixToEnd();
  return run;
}

const std::string& Snowy() {
  static const std::string file = files_test::Expected(files_test::Filler(files_test::kPatchedSize),
                                                       files_test::AllAnswers()[1]);
  return file;
}

TEST(WineOwnConsole, SizedForTheRunHeldUntilAKeyThenGivenBack) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << "no Xvfb";
  const NewConsoleRun run = InNewConsole(x, false);
  ASSERT_EQ(run.status, 0) << run.terminal;
  // The hold's input mode: Quick Edit as it was, extended flags, nothing
  // else; the program still running until the key.
  EXPECT_TRUE(run.report.starts_with("held c0 ") || run.report.starts_with("held 80 "))
      << run.report;
  EXPECT_NE(run.report.find(" 80x25 buffer 80x30 running\n"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find("\nafter 80x25 buffer 120x30\nexit 0\n"), std::string::npos)
      << run.report;
  EXPECT_EQ(run.game_file, Snowy());
}

// From a command prompt the console is shared: the run ends as it always
// has, with no hold and the buffer as cmd had it.
TEST(WineOwnConsole, UnderCmdTheRunEndsWithoutAHold) {
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << "no Xvfb";
  const NewConsoleRun run = InNewConsole(x, true);
  ASSERT_EQ(run.status, 0) << run.terminal;
  EXPECT_TRUE(run.report.starts_with("ended without holding\n")) << run.report;
  EXPECT_NE(run.report.find("\nafter 80x25 buffer 120x30\nexit 0\n"), std::string::npos)
      << run.report;
  EXPECT_EQ(run.game_file, Snowy());
}

}  // namespace
