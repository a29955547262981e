// How runs that fail, are broken off or are asked to end leave the
// terminal: the key-press wait and its key, the signals, a terminal that
// does not take output, a sound device that never opens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/emulation.h"
#include "tests/support/file_contents.h"
#include "tests/support/key_press_wait.h"
#include "tests/support/pty_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::kAddressSanitized;
using testing_support::kThreadSanitized;
using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::PtySession;

using testing_support::ReadFile;

bool WaitForPrompt(PtySession& pty) {
  return pty.WaitForText(13, "?") &&
         pty.WaitUntil([&] { return pty.output().find("\x1b[?25h") != std::string::npos; });
}

// Bytes typed at the terminal that no one has read: what the shell would
// get after the program ends.
int UnreadInput(PtySession& pty) {
  const int slave = ::open(::ptsname(pty.master_fd()), O_RDWR | O_NOCTTY);
  if (slave < 0) return -1;
  int n = -1;
  ::ioctl(slave, FIONREAD, &n);
  ::close(slave);
  return n;
}

// The terminal as the program found it: settings, cursor shown, colours
// reset.
void ExpectHandedBack(PtySession& pty) {
  EXPECT_TRUE(testing_support::SameSettings(pty.initial_settings(), pty.Settings()));
  EXPECT_TRUE(pty.screen().cursor_visible());
  const int row = pty.screen().cursor_row(), col = pty.screen().cursor_col();
  pty.screen().Feed("$");
  EXPECT_EQ(pty.screen().Cell(row, col).fg, -1) << "colours reset";
  EXPECT_FALSE(pty.screen().Cell(row, col).blink);
}

std::size_t CountInOutput(const PtySession& pty, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = pty.output().find(what); at != std::string::npos;
       at = pty.output().find(what, at + 1)) {
    ++n;
  }
  return n;
}

// True once the process has ended (it is left to be reaped).
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// The state letter of /proc/PID/stat: R, S, T (stopped), Z...
char ProcessState(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Answers the program's queries as a terminal that speaks the kitty
// keyboard protocol: the flags query and every device-attributes query.
class KittyTerminal {
 public:
  explicit KittyTerminal(PtySession& pty) : pty_(pty) {}
  void Answer() {
    for (std::size_t n = CountInOutput(pty_, "\x1b[?u"); flag_queries_ < n; ++flag_queries_) {
      pty_.Send("\x1b[?0u");
    }
    for (std::size_t n = CountInOutput(pty_, "\x1b[c"); device_queries_ < n; ++device_queries_) {
      pty_.Send("\x1b[?62;22c");
    }
  }
  bool WaitUntil(const std::function<bool()>& pred, int timeout_ms = 5000) {
    return pty_.WaitUntil(
        [&] {
          Answer();
          return pred();
        },
        timeout_ms);
  }

 private:
  PtySession& pty_;
  std::size_t flag_queries_ = 0;
  std::size_t device_queries_ = 0;
};

struct WaitCase {
  const char* name;
  std::function<void(PtyRun&)> prepare;  // after the prompt shows
  const char* keys;                      // typed at the prompt
  const char* report;                    // the row before the wait's text begins with it
  const char* ending_key;
  friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

const WaitCase kWaitCases[] = {
    {"GameFileIsADirectory", [](PtyRun& run) { ::mkdir((run.dir / "nascar.exe").c_str(), 0755); },
     "1\r", "Path/File access error in ", "\x1b[A"},
    // Whichever error the file service names for it.
    {"WorkingDirectoryRemoved", [](PtyRun& run) { std::filesystem::remove_all(run.dir.path()); },
     "2\r", " in module TRN-WICK at address ", "\x1b[15~"},
    {"CtrlCAtThePrompt", [](PtyRun&) {}, "ab\x03", "? ab*Break*", "q"},
};

class KeyPressWait : public ::testing::TestWithParam<WaitCase> {};

// The report, then the wait: keys typed before it are thrown away, one key
// (all of its bytes) ends it, nothing is left for the shell.
TEST_P(KeyPressWait, TakesOneWholeKeyAndGivesTheTerminalBack) {
  const WaitCase& c = GetParam();
  PtyRun run;
  PtySession& pty = run.pty;
  ASSERT_TRUE(WaitForPrompt(pty)) << pty.output();
  c.prepare(run);
  pty.Send(c.keys);
  ASSERT_TRUE(pty.WaitUntil([&] {
    for (int row = 1; row <= 25; ++row) {
      if (pty.screen().RowText(row).find(c.report) != std::string::npos) return true;
    }
    return false;
  })) << pty.output()
      << "\n"
      << [&] {
           std::string rows;
           for (int row = 1; row <= 25; ++row) rows += pty.screen().RowText(row) + "\n";
           return rows;
         }();
  pty.Send("xy\x1b[B");  // before the wait takes keys
  ASSERT_TRUE(testing_support::WaitForKeyPressWait(pty)) << pty.output();
  const int wait_row = testing_support::KeyPressWaitRow(pty);
  EXPECT_EQ(pty.screen().RowText(wait_row).rfind(testing_support::kHitAnyKey, 0), 0u)
      << "the wait's text at the start of its row";
  int report_row = 0;
  for (int row = 1; row < wait_row; ++row) {
    if (pty.screen().RowText(row).find(c.report) != std::string::npos) report_row = row;
  }
  EXPECT_NE(report_row, 0) << "the report above the wait's text";
  EXPECT_FALSE(pty.WaitExit(300)) << "a key typed before the wait ended it";
  pty.Send(c.ending_key);
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(UnreadInput(pty), 0) << "bytes of the key left for the shell";
  ExpectHandedBack(pty);
}

INSTANTIATE_TEST_SUITE_P(EachEnd, KeyPressWait, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With either standard handle redirected there is no wait: the program ends
// after the report.
TEST(KeyPressWait, NoneWithAStandardHandleRedirected) {
  for (const bool output_redirected : {false, true}) {
    testing_support::TempDir files;
    { std::ofstream(files / "answer") << "1\r"; }
    PtyOptions options;
    if (output_redirected) {
      options.stdout_path = files / "out";
    } else {
      options.stdin_path = files / "answer";
    }
    PtyRun run(options);
    ASSERT_EQ(::mkdir((run.dir / "nascar.exe").c_str(), 0755), 0);
    if (output_redirected) {
      ASSERT_TRUE(run.pty.WaitUntil(
          [&] { return ReadFile(files / "out").find("? ") != std::string::npos; }));
      run.pty.Send("1\r");
    }
    EXPECT_EQ(run.pty.WaitExit(), 0) << "output redirected: " << output_redirected;
    const std::string shown = output_redirected ? ReadFile(files / "out") : run.pty.output();
    EXPECT_NE(shown.find("Path/File access error in "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Hit any key"), std::string::npos) << shown;
    ExpectHandedBack(run.pty);
  }
}

// A terminating signal at the prompt ends the run through its end, and the
// program then dies by that same signal; SIGINT is Ctrl+Break.
TEST(EndingSignals, EndTheRunAndThenTheProcessBySignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPROF, SIGXCPU}) {
    PtyRun run;
    ASSERT_TRUE(WaitForPrompt(run.pty)) << run.pty.output();
    ::kill(run.pty.pid(), sig);
    EXPECT_FALSE(run.pty.WaitExit().has_value());
    EXPECT_EQ(run.pty.end_signal(), sig);
    EXPECT_EQ(run.pty.output().find("Hit any key"), std::string::npos) << sig;
    ExpectHandedBack(run.pty);
    EXPECT_FALSE(std::filesystem::exists(run.dir / "NASCAR.EXE")) << sig;
  }
}

// During the engine-start sound: the patch is complete, the speaker stops.
TEST(EndingSignals, DuringTheSoundsAfterAWholePatch) {
  PtyRun run;
  ASSERT_TRUE(WaitForPrompt(run.pty)) << run.pty.output();
  run.pty.Send("2\r");
  ASSERT_TRUE(run.pty.WaitUntil([&] {
    return std::filesystem::exists(run.dir / "NASCAR.EXE") &&
           std::filesystem::file_size(run.dir / "NASCAR.EXE") >= 996289;
  }));
  ::kill(run.pty.pid(), SIGTERM);
  EXPECT_FALSE(run.pty.WaitExit().has_value());
  EXPECT_EQ(run.pty.end_signal(), SIGTERM);
  const std::string file = ReadFile(run.dir / "NASCAR.EXE");
  for (std::size_t site : {994441u, 994453u, 996281u}) {
    EXPECT_EQ(file.substr(site - 1, 9), "snowy.pcx") << site;
  }
  ExpectHandedBack(run.pty);
}

PtyOptions SlowedWrites(const std::string& log) {
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  const std::string asan = asan_options ? asan_options : "";
  PtyOptions options;
  options.env = {{"LD_PRELOAD", SLOW_GAME_WRITES},
                 {"SLOW_WRITE_LOG", log},
                 {"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"}};
  return options;
}

// While the patch is written (each write slowed by the preloaded shim): the
// request waits for the file's close, so the file holds all three sites,
// and the process then dies by the signal. A crash signal sent by another
// process is such a request, not a fault of the program's own.
TEST(EndingSignals, DuringSlowedWritesOfThePatch) {
  for (int sig : {SIGTERM, SIGBUS, SIGSYS, SIGTRAP, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    testing_support::TempDir log_dir;
    const std::string log = log_dir / "writes";
    PtyRun run(SlowedWrites(log));
    ASSERT_TRUE(WaitForPrompt(run.pty)) << run.pty.output();
    run.pty.Send("1\r");
    ASSERT_TRUE(run.pty.WaitUntil([&] { return !ReadFile(log).empty(); }))
        << "the first write to the game file has begun";
    ::kill(run.pty.pid(), sig);
    EXPECT_FALSE(run.pty.WaitExit().has_value());
    EXPECT_EQ(run.pty.end_signal(), sig);
    EXPECT_EQ(ReadFile(log), "www") << "the patch ran to its end";
    const std::string file = ReadFile(run.dir / "NASCAR.EXE");
    for (std::size_t site : {994441u, 994453u, 996281u}) {
      ASSERT_GE(file.size(), site + 8);
      EXPECT_EQ(file.substr(site - 1, 9), "night.pcx") << site;
    }
    EXPECT_EQ(run.pty.output().find("Hit any key"), std::string::npos);
    ExpectHandedBack(run.pty);
  }
}

// The picture names at the three sites, joined.
std::string Sites(const std::string& file) {
  std::string names;
  for (std::size_t site : {994441u, 994453u, 996281u}) {
    names += file.size() >= site + 8 ? file.substr(site - 1, 9) : "-";
  }
  return names;
}

// Two runs on one game file: the first writes slowly, the second is
// answered once the first has written its first site. The second waits for
// the first's close, so the file holds the second answer whole, never a mix.
TEST(OneRunAtATime, TwoRunsOnOneGameFileWriteOneAnswerWhole) {
  testing_support::TempDir log_dir;
  PtyRun first(SlowedWrites(log_dir / "first"));
  PtyOptions options;
  options.cwd = first.dir.path();
  PtySession second(options);
  ASSERT_TRUE(WaitForPrompt(first.pty)) << first.pty.output();
  ASSERT_TRUE(WaitForPrompt(second)) << second.output();
  { std::ofstream(first.dir / "NASCAR.EXE", std::ios::binary) << std::string(1000000, '.'); }
  first.pty.Send("2\r");
  ASSERT_TRUE(first.pty.WaitUntil([&] { return ReadFile(log_dir / "first").size() >= 2; }));
  second.Send("3\r");
  EXPECT_EQ(first.pty.WaitExit(20000), 0);
  EXPECT_EQ(second.WaitExit(20000), 0);
  EXPECT_EQ(ReadFile(log_dir / "first"), "www");
  EXPECT_EQ(Sites(ReadFile(first.dir / "NASCAR.EXE")), "night.pcxsunny.pcxsunny.pcx")
      << "the second answer, written after the first";
}

// A game file another process holds (an open file description lock taken
// here) is waited for: nothing is written while it is held, Ctrl+C breaks
// the wait, and a run whose holder lets go writes its answer.
TEST(OneRunAtATime, AHeldGameFileIsWaitedForWithTheBreakWorking) {
  for (bool break_the_wait : {true, false}) {
    SCOPED_TRACE(break_the_wait ? "broken off" : "let go");
    PtyRun run;
    const std::string game = run.dir / "NASCAR.EXE";
    { std::ofstream(game, std::ios::binary) << std::string(1000000, '.'); }
    const int held = ::open(game.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &whole), 0);
    ASSERT_TRUE(WaitForPrompt(run.pty)) << run.pty.output();
    run.pty.Send("2\r");
    run.pty.WaitUntil([] { return false; }, 500);
    EXPECT_EQ(ReadFile(game), std::string(1000000, '.')) << "nothing written while held";
    EXPECT_FALSE(HasEnded(run.pty.pid()));
    if (break_the_wait) {
      run.pty.Send("\x03");
      ASSERT_TRUE(run.pty.WaitUntil([&] {
        return run.pty.output().find("*Break*") != std::string::npos;
      })) << run.pty.output();
      ASSERT_TRUE(testing_support::EndKeyPressWait(run.pty, "k"));
      EXPECT_EQ(run.pty.WaitExit(), 0);
      EXPECT_EQ(ReadFile(game), std::string(1000000, '.'));
    } else {
      ::close(held);
      EXPECT_EQ(run.pty.WaitExit(20000), 0);
      EXPECT_EQ(Sites(ReadFile(game)), "snowy.pcxsnowy.pcxsnowy.pcx");
    }
    if (break_the_wait) ::close(held);
    ExpectHandedBack(run.pty);
  }
}

// A signal the parent left ignored (as nohup leaves SIGHUP) stays ignored:
// the run goes on and the answer ends it as usual; an ignored SIGINT is no
// break.
TEST(EndingSignals, ASignalTheParentIgnoredStaysIgnored) {
  for (int sig : {SIGHUP, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    struct sigaction ignore {
    }, was{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(sig, &ignore, &was), 0);
    PtyRun run;  // the child inherits the ignored signal
    ::sigaction(sig, &was, nullptr);
    ASSERT_TRUE(WaitForPrompt(run.pty)) << run.pty.output();
    ::kill(run.pty.pid(), sig);
    run.pty.WaitUntil([] { return false; }, 300);
    EXPECT_FALSE(HasEnded(run.pty.pid()));
    run.pty.Send("q\r");
    EXPECT_EQ(run.pty.WaitExit(), 0);
    EXPECT_EQ(run.pty.output().find("*Break*"), std::string::npos);
    ExpectHandedBack(run.pty);
  }
}

// Output suspended (XOFF): the end does not wait for the terminal.
TEST(EndingSignals, EndOnATerminalWhoseOutputIsSuspended) {
  PtyRun run;
  ASSERT_TRUE(WaitForPrompt(run.pty)) << run.pty.output();
  const int slave = ::open(::ptsname(run.pty.master_fd()), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(::tcflow(slave, TCOOFF), 0);
  ::kill(run.pty.pid(), SIGTERM);
  int status = 0;
  pid_t reaped = 0;
  for (int i = 0; i < 500 && reaped == 0; ++i) {
    reaped = ::waitpid(run.pty.pid(), &status, WNOHANG);
    if (reaped == 0) ::usleep(10000);
  }
  ::tcflow(slave, TCOON);
  ::close(slave);
  ASSERT_EQ(reaped, run.pty.pid()) << "still running five seconds after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(testing_support::SameSettings(run.pty.initial_settings(), run.pty.Settings()));
}

// A stop the kernel discards (the program leads its session, as in a new
// tmux session) leaves it as it was: raw mode and the kitty flags back, the
// answer taken; flags pushed as often as popped.
TEST(StopSignal, ADiscardedStopLeavesTheProgramAsItWas) {
  PtyOptions options;
  options.answer_queries = false;  // answered here, as a kitty-protocol terminal
  PtyRun run(options);
  PtySession& pty = run.pty;
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.output().find("\x1b[c") != std::string::npos; }));
  pty.Send("\x1b[?0u\x1b[?62;22c");
  ASSERT_TRUE(WaitForPrompt(pty)) << pty.output();
  const auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = pty.output().find(what); at != std::string::npos;
         at = pty.output().find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  ASSERT_EQ(count("\x1b[>1u"), 1u);
  ::kill(pty.pid(), SIGTSTP);
  ASSERT_TRUE(pty.WaitUntil([&] { return count("\x1b[>1u") == 2; })) << pty.output();
  EXPECT_EQ(count("\x1b[<u"), 1u);
  EXPECT_FALSE(testing_support::SameSettings(pty.initial_settings(), pty.Settings()))
      << "raw mode again";
  pty.Send("3\r");
  pty.WaitUntil(
      [&] { return pty.output().find("\x1b[c", pty.output().size() - 3) != std::string::npos; },
      20000);
  pty.Send("\x1b[?62;22c");  // the end's drain
  EXPECT_EQ(pty.WaitExit(20000), 0);
  EXPECT_EQ(count("\x1b[<u"), 2u);
  EXPECT_EQ(ReadFile(run.dir / "NASCAR.EXE").substr(994440, 9), "night.pcx");
  ExpectHandedBack(pty);
}

// A real stop (the launcher a job of a job-control session leader, so the
// kernel carries the stop out) and a continue at the prompt: the terminal
// is given back while stopped and taken again at the resume, with the
// kitty flags pushed and popped once each time, raw mode, and the whole
// screen drawn over what the shell left there, at once even while the
// program is paused (Ctrl+S), whose next key then lets it go untyped.
void StopAndContinueAtThePrompt(bool paused) {
  PtyOptions options;
  options.program = JOB_CONTROL_LEADER;
  options.args = {TARNWICK_BINARY};
  options.answer_queries = false;  // answered here, as a kitty-protocol terminal
  PtyRun run(options);
  PtySession& pty = run.pty;
  KittyTerminal terminal(pty);
  ASSERT_TRUE(terminal.WaitUntil([&] {
    return pty.screen().RowText(13).find('?') != std::string::npos &&
           pty.output().find("\x1b[?25h") != std::string::npos;
  })) << pty.output();
  const pid_t launcher = ::tcgetpgrp(pty.master_fd());  // a group leader: its own pid
  ASSERT_GT(launcher, 0);
  ASSERT_NE(launcher, pty.pid()) << "the launcher runs as a job of its own";
  const auto menu_shown = [&] {
    return pty.screen().RowText(2).find("`Tarnwick for NASCAR'") != std::string::npos &&
           pty.screen().RowText(8).find("[2]  - Snow Racing.") != std::string::npos &&
           pty.screen().RowText(13).find('?') != std::string::npos;
  };
  ASSERT_TRUE(menu_shown());
  ASSERT_EQ(CountInOutput(pty, "\x1b[>1u"), 1u);
  ASSERT_EQ(CountInOutput(pty, "\x1b[<u"), 0u);
  if (paused) {
    pty.Send("\x13");
    terminal.WaitUntil([] { return false; }, 300);
  }

  ::kill(launcher, SIGTSTP);
  ASSERT_TRUE(terminal.WaitUntil([&] { return ProcessState(launcher) == 'T'; }))
      << "not stopped: state " << ProcessState(launcher);
  EXPECT_TRUE(terminal.WaitUntil([&] { return CountInOutput(pty, "\x1b[<u") == 1; }));
  EXPECT_TRUE(testing_support::SameSettings(pty.initial_settings(), pty.Settings()))
      << "the terminal given back while stopped";
  EXPECT_TRUE(pty.screen().cursor_visible());
  pty.screen().Feed("\x1b[0m\x1b[H\x1b[2J$ ");  // the shell's screen meanwhile
  ASSERT_FALSE(menu_shown());

  ::kill(launcher, SIGCONT);
  EXPECT_TRUE(terminal.WaitUntil([&] { return menu_shown(); })) << "the screen drawn again";
  EXPECT_NE(ProcessState(launcher), 'T');
  EXPECT_EQ(CountInOutput(pty, "\x1b[>1u"), 2u) << "flags pushed again at the resume";
  EXPECT_FALSE(testing_support::SameSettings(pty.initial_settings(), pty.Settings()))
      << "raw mode again";

  if (paused) {
    pty.Send("x");  // lets the pause go, untyped
    terminal.WaitUntil([] { return false; }, 300);
  }
  pty.Send("2\r");
  // Until the end (the end's own query answered too), or the terminal closes.
  terminal.WaitUntil([&] { return HasEnded(pty.pid()); }, 20000);
  EXPECT_EQ(pty.WaitExit(), 0) << "the answer taken after the resume ends the run";
  EXPECT_NE(pty.output().find("Gentlemen,  Start Your Engines!"), std::string::npos);
  const std::string file = ReadFile(run.dir / "NASCAR.EXE");
  for (std::size_t site : {994441u, 994453u, 996281u}) {
    ASSERT_GE(file.size(), site + 8);
    EXPECT_EQ(file.substr(site - 1, 9), "snowy.pcx") << site;
  }
  EXPECT_EQ(CountInOutput(pty, "\x1b[>1u"), 2u);
  EXPECT_EQ(CountInOutput(pty, "\x1b[<u"), 2u) << "popped once per push";
  ExpectHandedBack(pty);
}

TEST(StopSignal, AStopAndContinueAtThePromptGivesAndTakesTheTerminal) {
  StopAndContinueAtThePrompt(false);
}

TEST(StopSignal, AStopAndContinueWhilePausedDrawsTheScreenAtOnce) {
  StopAndContinueAtThePrompt(true);
}

// Few descriptors allowed (prlimit --nofile): with none left for the
// terminal the run ends at once with "Too many files" and leaves the
// terminal as it was; with a few more it runs, and whatever fails is
// reported for what it is, never as the end of the input, and never hangs.
TEST(StartUpLimits, FewDescriptorsEndWithTheirReportOrRun) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  if (kAddressSanitized)
    GTEST_SKIP() << "the address sanitizer's runtime needs descriptors of its own";
  if (testing_support::kProgramEmulated) GTEST_SKIP() << "qemu-user needs descriptors of its own";
  for (int limit : {4, 5, 6, 7, 8}) {
    SCOPED_TRACE("descriptors: " + std::to_string(limit));
    PtyOptions options;
    options.program = "/usr/bin/prlimit";
    options.args = {"--nofile=" + std::to_string(limit), TARNWICK_BINARY};
    PtyRun run(options);
    PtySession& pty = run.pty;
    const auto shown = [&](std::string_view text) {
      return pty.output().find(text) != std::string::npos;
    };
    const bool no_terminal = limit <= 5;
    if (!no_terminal) {
      ASSERT_TRUE(WaitForPrompt(pty)) << pty.output();
      pty.Send("1\r");
      if (pty.WaitUntil([&] { return shown("Hit any key") || HasEnded(pty.pid()); }) &&
          shown("Hit any key")) {
        ASSERT_TRUE(testing_support::EndKeyPressWait(pty, "k")) << pty.output();
      }
    }
    EXPECT_EQ(pty.WaitExit(20000), 0) << pty.output();
    EXPECT_FALSE(shown("Input past end of file")) << pty.output();
    if (no_terminal) {
      EXPECT_TRUE(shown("Too many files in module TRN-WICK")) << pty.output();
    }
    EXPECT_TRUE(testing_support::SameSettings(pty.initial_settings(), pty.Settings()));
  }
}

// A small address space (prlimit --as): the threads fit, and the run ends
// as it would anyway, never by an uncaught failure to make a thread.
TEST(StartUpLimits, ASmallAddressSpaceRuns) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  if (kAddressSanitized || kThreadSanitized) {
    GTEST_SKIP() << "the sanitizers reserve more address space than any such limit";
  }
  if (testing_support::kProgramEmulated) {
    GTEST_SKIP() << "qemu-user reserves more address space than any such limit";
  }
  for (int mib : {40, 48, 64}) {
    SCOPED_TRACE("MiB: " + std::to_string(mib));
    PtyOptions options;
    options.program = "/usr/bin/prlimit";
    options.args = {"--as=" + std::to_string(mib * 1024 * 1024), TARNWICK_BINARY};
    PtyRun run(options);
    ASSERT_TRUE(WaitForPrompt(run.pty)) << run.pty.output();
    run.pty.Send("2\r");
    EXPECT_EQ(run.pty.WaitExit(20000), 0) << run.pty.output();
    EXPECT_EQ(run.pty.output().find("terminate called"), std::string::npos) << run.pty.output();
    EXPECT_EQ(Sites(ReadFile(run.dir / "NASCAR.EXE")), "snowy.pcxsnowy.pcxsnowy.pcx");
    ExpectHandedBack(run.pty);
  }
}

// A sound server that takes every connection and never reads or answers.
class SilentSoundServer {
 public:
  SilentSoundServer() : path_(dir_ / "native") {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    if (listener_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
      return;
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~SilentSoundServer() {
    if (thread_.joinable()) {
      (void)!::write(stop_[1], "x", 1);
      thread_.join();
    }
    for (int fd : {listener_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  bool listening() const { return thread_.joinable(); }
  const std::string& path() const { return path_; }
  int connections() const { return connections_.load(); }

 private:
  void Serve() {
    std::vector<int> held;
    for (;;) {
      pollfd p[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
      if (p[1].revents) break;
      if (p[0].revents & POLLIN) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          held.push_back(fd);
          ++connections_;
        }
      }
    }
    for (int fd : held) ::close(fd);
  }

  testing_support::TempDir dir_;
  std::string path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// The run is the same with a sound server that never answers: the closing
// message, the exit and the terminal given back. (That the terminal comes
// back before the end waits on the device is the end's order, which the
// end-step table on the simulated machine holds; here it would be a race.)
TEST(BoundedEnd, ASoundServerThatNeverAnswers) {
  SilentSoundServer server;
  ASSERT_TRUE(server.listening()) << server.path();
  PtyOptions options;
  options.env = {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", "unix:" + server.path()}};
  options.unset_env.push_back("PULSE_SINK");
  PtyRun run(options);
  ASSERT_TRUE(WaitForPrompt(run.pty)) << run.pty.output();
  run.pty.Send("2\r");
  EXPECT_EQ(run.pty.WaitExit(20000), 0);
  EXPECT_NE(run.pty.output().find("Gentlemen,  Start Your Engines!"), std::string::npos)
      << run.pty.output();
  EXPECT_GE(server.connections(), 1) << "the program never reached the server";
  ExpectHandedBack(run.pty);
}

// Ctrl+C in the end's last part, after the terminal is given back, while
// the end waits for a sound server that never answers: the finished program
// still exits 0, not by SIGINT.
TEST(BoundedEnd, ABreakAfterTheHandBackEndsNothing) {
  SilentSoundServer server;
  ASSERT_TRUE(server.listening()) << server.path();
  PtyOptions options;
  options.env = {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", "unix:" + server.path()}};
  options.unset_env.push_back("PULSE_SINK");
  PtyRun run(options);
  PtySession& pty = run.pty;
  ASSERT_TRUE(WaitForPrompt(pty)) << pty.output();
  ASSERT_GE(server.connections(), 1) << "the program never reached the server";
  pty.Send("q\r");
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return testing_support::SameSettings(pty.initial_settings(), pty.Settings()); }));
  ASSERT_FALSE(HasEnded(pty.pid())) << "the end no longer waits for the device";
  ::kill(pty.pid(), SIGINT);
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(pty.end_signal(), 0);
}

// A sound device that never opens (SDL's disk driver writing into a FIFO
// nobody reads) does not hold the end.
TEST(BoundedEnd, ASoundDeviceThatNeverOpens) {
  testing_support::TempDir fifo_dir;
  ASSERT_EQ(::mkfifo((fifo_dir / "sound").c_str(), 0600), 0);
  PtyOptions options;
  options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", fifo_dir / "sound"}};
  PtyRun run(options);
  ASSERT_TRUE(WaitForPrompt(run.pty)) << run.pty.output();
  run.pty.Send("q\r");
  EXPECT_EQ(run.pty.WaitExit(20000), 0);
  ExpectHandedBack(run.pty);
}

// Standard output closed and no terminal: the game file never becomes
// descriptor 1, so a failure's report cannot land in it.
TEST(StandardDescriptors, AClosedOutputIsNeverTheGameFile) {
  testing_support::TempDir dir;
  { std::ofstream(dir / "answer") << "1\r"; }
  { std::ofstream(dir / "nascar.exe") << "game"; }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    const int in = ::open((dir / "answer").c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::close(1);
    const rlimit size{1000, 1000};  // the first write fails: disk full
    ::setrlimit(RLIMIT_FSIZE, &size);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(TARNWICK_BINARY, TARNWICK_BINARY, nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir / "nascar.exe"), "game");
}

}  // namespace
