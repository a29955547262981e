// tarnwick.exe under Wine in a pseudo-terminal: Wine's console maps onto
// the terminal, so the screen read back through libvterm is what a user of
// the console sees, and the keys typed come to the program as console key
// events.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/files/patch_model.h"
#include "tests/support/file_contents.h"
#include "tests/support/key_press_wait.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/wine/wine_run.h"

namespace {

using files_test::AllAnswers;
using files_test::AnswerNames;
using files_test::Expected;
using files_test::Filler;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::Trimmed;
using wine_test::Shown;
using wine_test::UnderWine;
using wine_test::WineEnvironment;

// Wine's start-up in a fresh process takes a few seconds on a busy machine.
constexpr int kStartMs = 60000;
constexpr int kEndMs = 30000;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The prompt waits for the answer: its question mark on row 13 and the
// cursor shown after it.
bool WaitForPrompt(PtySession& pty, int timeout_ms = kStartMs) {
  return pty.WaitUntil(
      [&] {
        return pty.screen().RowText(13).find('?') != std::string::npos &&
               pty.screen().cursor_visible() && pty.screen().cursor_row() == 13;
      },
      timeout_ms);
}

// The characters the program has printed, its escape sequences left out.
std::string Printed(const std::string& output) {
  std::string text;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] != '\x1b') {
      text += output[i];
    } else if (i + 1 < output.size() && output[i + 1] == '[') {
      for (i += 2; i < output.size() && (output[i] < 0x40 || output[i] > 0x7e); ++i) {
      }
    } else {
      ++i;
    }
  }
  return text;
}

int RowWith(PtySession& pty, std::string_view text) {
  for (int row = 1; row <= pty.screen().rows(); ++row) {
    if (pty.screen().RowText(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// Ends the key-press wait: the run must still wait once the wait shows,
// then a key ends it. Wine shows the cursor around each of its own writes,
// so the wait may show a moment before it takes keys (keys typed before
// then are thrown away): the key is typed again until the run ends.
bool EndTheKeyPressWait(PtySession& pty) {
  if (!testing_support::WaitForKeyPressWait(pty, kEndMs)) return false;
  if (pty.WaitExit(300)) return false;  // ended without the key
  for (int tries = 0; tries < 20; ++tries) {
    pty.Send("x");
    if (pty.WaitExit(500)) return true;
  }
  return false;
}

// The exit code once the run has ended (after EndTheKeyPressWait).
std::optional<int> ExitCode(PtySession& pty) { return pty.WaitExit(kEndMs); }

TEST(WineConsole, ShowsTheMenuInItsColours) {
  TempDir dir;
  PtySession pty(UnderWine(dir));
  ASSERT_TRUE(WaitForPrompt(pty)) << Shown(pty);
  struct Row {
    int row;
    std::string_view text;
    int fg;  // the PC colour of the text's first letter
  };
  const Row rows[] = {
      {2, "`Tarnwick for NASCAR'", 14},
      {3, "Version 1.2", 14},
      {4, "Written by the Tarnwick crew.", 14},
      {5, "#17 Quillon Motorworks Team", 14},
      {7, "[1]  - Night racing", 1},
      {8, "[2]  - Snow Racing.", 15},
      {9, "[3]  - Normal Racing.", 7},
      {11, "[Q]  - Quit", 12},
  };
  for (const Row& r : rows) {
    const std::string text = pty.screen().RowText(r.row);
    const std::size_t at = text.find(r.text);
    ASSERT_NE(at, std::string::npos) << r.row << ": " << text;
    const auto cell = pty.screen().Cell(r.row, static_cast<int>(at) + 1);
    EXPECT_EQ(cell.fg, r.fg) << r.text;
    EXPECT_TRUE(cell.fg_rgb) << r.text << ": the exact VGA colour";
    EXPECT_EQ(cell.bg, 0) << r.text;
  }
  pty.Send("q\r");
  EXPECT_EQ(pty.WaitExit(kEndMs), 0);
}

class WineAnswer : public ::testing::TestWithParam<AnswerNames> {};

TEST_P(WineAnswer, PatchesTheGameFile) {
  const AnswerNames& a = GetParam();
  TempDir dir;
  const std::string before = Filler(1 << 20);
  WriteBytes(dir / "nascar.exe", before);
  PtySession pty(UnderWine(dir));
  ASSERT_TRUE(WaitForPrompt(pty)) << Shown(pty);
  pty.Send(a.answer + "\r");
  ASSERT_EQ(pty.WaitExit(kEndMs), 0) << Shown(pty);
  EXPECT_TRUE(ReadFile(dir / "nascar.exe") == Expected(before, a));
  EXPECT_EQ(RowWith(pty, "Gentlemen,  Start Your Engines!") != 0, a.names.has_value());
}

INSTANTIATE_TEST_SUITE_P(Answers, WineAnswer,
                         ::testing::Values(AllAnswers()[1], AllAnswers()[2], AllAnswers()[3]),
                         [](const auto& info) { return "Answer_" + info.param.answer; });

TEST(WineConsole, AMissingGameFileIsCreatedInUpperCase) {
  TempDir dir;
  PtySession pty(UnderWine(dir));
  ASSERT_TRUE(WaitForPrompt(pty)) << Shown(pty);
  pty.Send("2\r");
  ASSERT_EQ(pty.WaitExit(kEndMs), 0) << Shown(pty);
  EXPECT_EQ(ReadFile(dir / "NASCAR.EXE"), Expected(std::nullopt, AllAnswers()[1]));
}

// The editing keys as the console's key events: arrows, Home, End, Del,
// Backspace and Ins come from the terminal's sequences through Wine.
TEST(WineConsole, EditsTheAnswerWithTheEditingKeys) {
  struct Case {
    const char* name;
    std::string keys;
    std::string shown;  // the answer as the prompt's row shows it at the end
  };
  const Case cases[] = {
      {"overwrite after Left", "abc\x1b[D\x1b[DX", "aXc"},
      {"Home then Del", "xyz\x1b[H\x1b[3~", "yz"},
      {"Backspace at the end", "abcd\x7f\x7f", "ab"},
      {"insert mode", "ac\x1b[D\x1b[2~b", "abc"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PtySession pty(UnderWine(dir));
    ASSERT_TRUE(WaitForPrompt(pty)) << Shown(pty);
    pty.Send(c.keys);
    EXPECT_TRUE(pty.WaitUntil([&] { return Trimmed(pty.screen().RowText(13)).ends_with(c.shown); }))
        << c.name << ": " << pty.screen().RowText(13);
    pty.Send("\r");
    EXPECT_EQ(pty.WaitExit(kEndMs), 0) << c.name;
    // Anything but 1, 2, 3 and Q is the normal pictures.
    EXPECT_EQ(ReadFile(dir / "NASCAR.EXE"), Expected(std::nullopt, AllAnswers()[0])) << c.name;
  }
}

TEST(WineConsole, ACommaAsksAgain) {
  TempDir dir;
  PtySession pty(UnderWine(dir));
  ASSERT_TRUE(WaitForPrompt(pty)) << Shown(pty);
  pty.Send("1,2\r");
  ASSERT_TRUE(pty.WaitUntil([&] { return RowWith(pty, "Redo from start") != 0; })) << Shown(pty);
  ASSERT_TRUE(pty.WaitUntil([&] {
    return pty.screen().cursor_visible() && pty.screen().cursor_row() > RowWith(pty, "Redo");
  }));
  pty.Send("q\r");
  EXPECT_EQ(pty.WaitExit(kEndMs), 0) << Shown(pty);
  EXPECT_EQ(ReadFile(dir / "NASCAR.EXE"), "");
}

// Wine leaves the terminal's signal keys on: a typed Ctrl+C comes as the
// console's Ctrl+C event, which the keyboard delivers as Ctrl+Break. It is
// typed as soon as the answer shows, while the run may still be asking its
// keyboard thread for more keys.
TEST(WineConsole, CtrlCIsTheBreakThenTheKeyPressWait) {
  TempDir dir;
  PtySession pty(UnderWine(dir));
  ASSERT_TRUE(WaitForPrompt(pty)) << Shown(pty);
  pty.Send("12");
  ASSERT_TRUE(pty.WaitUntil([&] {
    return pty.screen().RowText(13).find("? 12") != std::string::npos;
  })) << Shown(pty);
  pty.Send("\x03");
  // Wine's console erases the rest of row 13 when the prompt's blinking
  // cells go dark, so a test kept waiting half a second may no longer find
  // the report there: what was printed counts too.
  ASSERT_TRUE(pty.WaitUntil([&] {
    return pty.screen().RowText(13).find("12*Break*") != std::string::npos ||
           Printed(pty.output()).find("?12*Break*") != std::string::npos;
  })) << Shown(pty);
  ASSERT_TRUE(EndTheKeyPressWait(pty)) << Shown(pty);
  EXPECT_EQ(ExitCode(pty), 0);
  EXPECT_EQ(ReadFile(dir / "NASCAR.EXE"), "") << "opened, never written";
}

// Ctrl+S, the pause key of terminals that send no Pause: the run holds, and
// the next key lets it go without being typed.
TEST(WineConsole, CtrlSPausesAndTheNextKeyGoesOnUntyped) {
  TempDir dir;
  PtySession pty(UnderWine(dir));
  ASSERT_TRUE(WaitForPrompt(pty)) << Shown(pty);
  pty.Send("\x13");
  pty.WaitUntil([] { return false; }, 500);
  pty.Send("x");
  pty.WaitUntil([] { return false; }, 500);
  pty.Send("2\r");
  ASSERT_EQ(pty.WaitExit(kEndMs), 0) << Shown(pty);
  EXPECT_NE(pty.screen().RowText(13).find("? 2"), std::string::npos) << Shown(pty);
  EXPECT_EQ(ReadFile(dir / "NASCAR.EXE"), Expected(std::nullopt, AllAnswers()[1]));
}

TEST(WineConsole, RedirectedInputAnswersAndRedirectedOutputTakesTheMenu) {
  TempDir dir;
  WriteBytes(dir / "answer.txt", "2\r\n");
  PtyOptions options = UnderWine(dir);
  options.stdin_path = dir / "answer.txt";
  options.stdout_path = dir / "out.txt";
  PtySession pty(options);
  ASSERT_EQ(pty.WaitExit(kStartMs), 0) << Shown(pty);
  EXPECT_EQ(ReadFile(dir / "NASCAR.EXE"), Expected(std::nullopt, AllAnswers()[1]));
  const std::string out = ReadFile(dir / "out.txt");
  EXPECT_NE(out.find("[2]  - Snow Racing."), std::string::npos) << out;
  EXPECT_NE(out.find("Gentlemen,  Start Your Engines!"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b["), std::string::npos) << "plain bytes, no VT sequences";
}

// Output alone redirected: the menu goes to the file, the answer is typed
// at the console, which shows it.
TEST(WineConsole, RedirectedOutputTakesTheMenuWhileTheConsoleTakesTheAnswer) {
  TempDir dir;
  PtyOptions options = UnderWine(dir);
  options.stdout_path = dir / "out.txt";
  PtySession pty(options);
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return ReadFile(dir / "out.txt").find("[Q]  - Quit") != std::string::npos; }, kStartMs))
      << Shown(pty);
  pty.WaitUntil([] { return false; }, 500);
  pty.Send("3\r");
  ASSERT_EQ(pty.WaitExit(kEndMs), 0) << Shown(pty);
  EXPECT_EQ(ReadFile(dir / "NASCAR.EXE"), Expected(std::nullopt, AllAnswers()[2]));
  // The console is cleared, then shows the typed answer on its first row.
  EXPECT_EQ(Trimmed(pty.screen().RowText(1)), "3") << Shown(pty);
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(Trimmed(pty.screen().RowText(row)), "") << row;
  EXPECT_NE(ReadFile(dir / "out.txt").find("Gentlemen,  Start Your Engines!"), std::string::npos);
}

// The console's modes, code pages and buffer size as a program started
// after the run finds them: as before it, whatever way the run ended.
TEST(WineConsole, EveryEndGivesTheConsoleBack) {
  struct Case {
    const char* name;
    bool directory;    // a directory of the game file's name: a failure
    std::string keys;  // at the prompt
    bool key_wait;     // the end waits for a key
  };
  const Case cases[] = {
      {"a normal run", false, "2\r", false},
      {"Q", false, "q\r", false},
      {"a failure", true, "2\r", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.directory) ASSERT_EQ(::mkdir((dir / "nascar.exe").c_str(), 0755), 0);
    PtyOptions options = UnderWine(dir);
    options.args = {TARNWICK_CONSOLE_MODES_EXE, "Z:" + dir / "modes.txt", TARNWICK_WINDOWS_EXE};
    PtySession pty(options);
    ASSERT_TRUE(WaitForPrompt(pty)) << c.name << Shown(pty);
    pty.Send(c.keys);
    if (c.key_wait) ASSERT_TRUE(EndTheKeyPressWait(pty)) << c.name << Shown(pty);
    ASSERT_EQ(pty.WaitExit(kEndMs), 0) << c.name;
    const std::string modes = ReadFile(dir / "modes.txt");
    const std::size_t before = modes.find("before ");
    const std::size_t after = modes.find("after ");
    ASSERT_NE(before, std::string::npos) << modes;
    ASSERT_NE(after, std::string::npos) << modes;
    const std::string was = modes.substr(before + 7, modes.find('\n', before) - before - 7);
    const std::string is = modes.substr(after + 6, modes.find('\n', after) - after - 6);
    EXPECT_EQ(is, was) << c.name;
    EXPECT_NE(modes.find("exit 0"), std::string::npos) << c.name << ": " << modes;
  }
}

// A fault after the console was taken: the exception gives it back before
// the system ends the process.
TEST(WineConsole, AnUnhandledExceptionGivesTheConsoleBackFirst) {
  TempDir dir;
  PtyOptions options = UnderWine(dir);
  options.args = {TARNWICK_CONSOLE_MODES_EXE, "Z:" + dir / "modes.txt", TARNWICK_CRASH_IN_RUN_EXE};
  PtySession pty(options);
  ASSERT_EQ(pty.WaitExit(kStartMs), 0) << Shown(pty);
  const std::string modes = ReadFile(dir / "modes.txt");
  const std::size_t before = modes.find("before ");
  const std::size_t after = modes.find("after ");
  ASSERT_NE(before, std::string::npos) << modes;
  ASSERT_NE(after, std::string::npos) << modes;
  EXPECT_EQ(modes.substr(after + 6, modes.find('\n', after) - after - 6),
            modes.substr(before + 7, modes.find('\n', before) - before - 7));
  EXPECT_NE(modes.find("exit 3221225477"), std::string::npos) << "an access violation: " << modes;
}

// A program holding the file open without sharing it, until its input ends.
class FileHolder {
 public:
  explicit FileHolder(const std::string& windows_path, bool lock = false) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      for (const auto& [k, v] : WineEnvironment()) ::setenv(k.c_str(), v.c_str(), 1);
      ::execl(TARNWICK_RUN_WINE, TARNWICK_RUN_WINE, TARNWICK_HOLD_FILE_EXE, windows_path.c_str(),
              lock ? "lock" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    char buf[64];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    held_ = n > 0 && std::string(buf, static_cast<std::size_t>(n)).starts_with("held");
    ::close(out[0]);
  }
  ~FileHolder() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool held_ = false;
};

// The superuser writes through a mode without write bits: a run that must
// meet one runs as nobody, with a Wine prefix of nobody's own beside the
// build tree's (Wine refuses a prefix its user does not own).
// Whether another user may reach `path`: every folder on the way lets others
// pass (a checkout under a private folder does not).
bool OthersMayReach(const std::string& path) {
  for (std::string at = path; !at.empty() && at != "/"; at = at.substr(0, at.rfind('/'))) {
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

PtyOptions AsNobody(PtyOptions options) {
  const std::string home = std::string(TARNWICK_WINEPREFIX) + "-nobody";
  ::mkdir(home.c_str(), 0755);
  if (::chown(home.c_str(), 65534, 65534) != 0) return options;
  std::vector<std::string> args = {"--reuid=nobody", "--regid=nogroup",
                                   "--clear-groups", "env",
                                   "HOME=" + home,   "WINEPREFIX=" + home + "/prefix",
                                   TARNWICK_RUN_WINE};
  args.insert(args.end(), options.args.begin(), options.args.end());
  options.program = "/usr/bin/setpriv";
  options.args = args;
  return options;
}

enum class Fault { kReadOnly, kDirectory, kHeldWithoutSharing };

// Answers 2 with the fault in place: the report under the answer, then the
// key-press wait; the file keeps every byte and nothing else is created.
void ExpectReported(Fault fault, std::string_view report, bool as_nobody = false) {
  const std::string before = Filler(1 << 20);
  if (as_nobody && !OthersMayReach(TARNWICK_RUN_WINE)) {
    GTEST_SKIP() << "another user cannot reach " << TARNWICK_RUN_WINE;
  }
  TempDir dir;
  if (as_nobody) ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  std::unique_ptr<FileHolder> holder;
  if (fault == Fault::kDirectory) {
    ASSERT_EQ(::mkdir((dir / "nascar.exe").c_str(), 0755), 0);
  } else {
    WriteBytes(dir / "nascar.exe", before);
  }
  // Wine keeps the read-only attribute as a mode without write bits.
  if (fault == Fault::kReadOnly) ASSERT_EQ(::chmod((dir / "nascar.exe").c_str(), 0444), 0);
  if (fault == Fault::kHeldWithoutSharing) {
    holder = std::make_unique<FileHolder>("Z:" + dir / "nascar.exe");
    ASSERT_TRUE(holder->held());
  }
  PtySession pty(as_nobody ? AsNobody(UnderWine(dir)) : UnderWine(dir));
  ASSERT_TRUE(WaitForPrompt(pty)) << Shown(pty);
  pty.Send("2\r");
  EXPECT_TRUE(pty.WaitUntil([&] { return RowWith(pty, report) != 0; }, kEndMs)) << Shown(pty);
  ASSERT_TRUE(EndTheKeyPressWait(pty)) << Shown(pty);
  EXPECT_EQ(ExitCode(pty), 0);
  holder.reset();
  if (fault != Fault::kDirectory) EXPECT_TRUE(ReadFile(dir / "nascar.exe") == before);
  EXPECT_FALSE(Exists(dir / "NASCAR.EXE"));
}

TEST(WineFileFaults, ADirectoryOfTheNameIsRefused) {
  ExpectReported(Fault::kDirectory, "Path/File access error in ");
}

TEST(WineFileFaults, AFileHeldOpenWithoutSharingIsAPermissionError) {
  ExpectReported(Fault::kHeldWithoutSharing, "Permission denied in ");
}

// Another run holds the game file (its lock): the answer waits for it and
// is written whole once the other lets go, never mixed with the other's.
TEST(WineFileFaults, ALockedGameFileIsWaitedFor) {
  const std::string before = Filler(1 << 20);
  TempDir dir;
  WriteBytes(dir / "nascar.exe", before);
  auto holder = std::make_unique<FileHolder>("Z:" + dir / "nascar.exe", true);
  ASSERT_TRUE(holder->held());
  PtySession pty(UnderWine(dir));
  ASSERT_TRUE(WaitForPrompt(pty)) << Shown(pty);
  pty.Send("2\r");
  // While the lock is held nothing is written and the run does not go on.
  pty.WaitUntil([] { return false; }, 1500);
  EXPECT_TRUE(ReadFile(dir / "nascar.exe") == before);
  EXPECT_EQ(RowWith(pty, "Gentlemen,  Start Your Engines!"), 0) << Shown(pty);
  holder.reset();
  EXPECT_TRUE(
      pty.WaitUntil([&] { return RowWith(pty, "Gentlemen,  Start Your Engines!") != 0; }, kEndMs))
      << Shown(pty);
  EXPECT_EQ(ExitCode(pty), 0);
  const std::string after = ReadFile(dir / "nascar.exe");
  ASSERT_EQ(after.size(), before.size());
  for (const std::size_t at : {994440u, 994452u, 996280u})
    EXPECT_EQ(after.substr(at, 9), "snowy.pcx");
}

TEST(WineFileFaults, AReadOnlyFileIsRefused) {
  ExpectReported(Fault::kReadOnly, "Path/File access error in ", ::geteuid() == 0);
}

}  // namespace
