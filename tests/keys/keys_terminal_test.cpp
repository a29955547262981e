// The break and pause keys typed at a pseudo-terminal, in their plain forms
// and as the kitty keyboard protocol sends them, read back through a
// terminal emulator.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/key_press_wait.h"
#include "tests/support/pty_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::PtySession;
using testing_support::Trimmed;

const std::string kPrompt(34, ' ');
const char* const kClosing = "Start Your Engines";

struct Launch : PtyRun {
  using PtyRun::PtyRun;

  bool WaitPrompt() {
    return pty.WaitUntil([&] {
      return pty.screen().RowText(13).find('?') != std::string::npos &&
             pty.screen().cursor_visible() && pty.screen().cursor_row() == 13;
    });
  }
  // The program has the terminal in raw mode: a key is the program's, not
  // the line discipline's.
  bool WaitRaw() {
    return pty.WaitUntil([&] { return (pty.Settings().c_lflag & ICANON) == 0; });
  }
  std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
  bool FileExists(const std::string& name) const {
    struct stat st {};
    return ::stat(Path(name).c_str(), &st) == 0;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Screen() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += pty.screen().RowText(r) + "\n";
    return s;
  }
  // The break's end: "Hit any key to return to system", then a key once
  // the wait takes keys.
  std::optional<int> EndAfterBreak() {
    if (!testing_support::EndKeyPressWait(pty, "k")) return std::nullopt;
    return pty.WaitExit();
  }
};

struct BreakKey {
  const char* name;
  const char* bytes;
};
void PrintTo(const BreakKey& k, std::ostream* os) { *os << k.name; }

// Sends the break: the key's bytes, or SIGINT from outside when it has none.
void SendBreak(PtySession& pty, const BreakKey& key) {
  if (key.bytes) {
    pty.Send(key.bytes);
  } else {
    ::kill(pty.pid(), SIGINT);
  }
}

const BreakKey kBreakKeys[] = {
    {"SigInt", nullptr},
    {"CtrlC", "\x03"},
    {"KittyCtrlC", "\x1b[99;5u"},
    {"KittyCtrlPause", "\x1b[57362;5u"},
    {"KittyCtrlScrollLock", "\x1b[57359;5u"},
};

class BreakAtThePrompt : public ::testing::TestWithParam<BreakKey> {};

TEST_P(BreakAtThePrompt, EndsInTheLineBeingTypedWithTheFileNeverOpened) {
  Launch run;
  PtySession& pty = run.pty;
  ASSERT_TRUE(run.WaitPrompt()) << pty.output();
  pty.Send("ab");
  ASSERT_TRUE(pty.WaitUntil([&] { return Trimmed(pty.screen().RowText(13)) == kPrompt + "? ab"; }));
  SendBreak(pty, GetParam());
  ASSERT_TRUE(pty.WaitUntil([&] {
    return pty.screen().RowText(13).find("? ab*Break*") != std::string::npos;
  })) << run.Screen();
  EXPECT_EQ(run.EndAfterBreak(), 0);
  EXPECT_FALSE(run.FileExists("nascar.exe")) << "a missing game file is not created";
  EXPECT_FALSE(run.FileExists("NASCAR.EXE"));
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakAtThePrompt, ::testing::ValuesIn(kBreakKeys),
                         [](const auto& info) { return std::string(info.param.name); });

class BreakDuringTheBeeps : public ::testing::TestWithParam<BreakKey> {};

// Typed as the program starts: seen at the next break test, before the
// menu's prompt.
TEST_P(BreakDuringTheBeeps, EndsBeforeThePrompt) {
  Launch run;
  PtySession& pty = run.pty;
  ASSERT_TRUE(run.WaitRaw());
  SendBreak(pty, GetParam());
  ASSERT_TRUE(pty.WaitUntil([&] { return run.Screen().find("*Break*") != std::string::npos; }))
      << run.Screen();
  EXPECT_EQ(run.Screen().find("? "), std::string::npos) << "no prompt came";
  EXPECT_EQ(run.EndAfterBreak(), 0);
  EXPECT_FALSE(run.FileExists("NASCAR.EXE"));
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakDuringTheBeeps, ::testing::ValuesIn(kBreakKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// The break from inside a waiting PlayTone: sent as soon as the patch is in
// the file, while the engine start's 0.77 s of tones are queued.
TEST(BreakKeys, DuringTheEngineSoundEndsWithThePatchInTheClosedFile) {
  Launch run;
  PtySession& pty = run.pty;
  std::ofstream(run.Path("NASCAR.EXE"), std::ios::binary) << std::string(1000000, '.');
  ASSERT_TRUE(run.WaitPrompt()) << pty.output();
  pty.Send("1\r");
  ASSERT_TRUE(
      pty.WaitUntil([&] { return run.Read("NASCAR.EXE").find("night.pcx") != std::string::npos; }));
  pty.Send("\x03");
  ASSERT_TRUE(pty.WaitUntil([&] { return run.Screen().find("*Break*") != std::string::npos; }))
      << run.Screen();
  EXPECT_EQ(run.EndAfterBreak(), 0);
  EXPECT_EQ(run.Screen().find(kClosing), std::string::npos) << "the closing message never came";
  const std::string file = run.Read("NASCAR.EXE");
  EXPECT_EQ(file.substr(994440, 9), "night.pcx");
  EXPECT_EQ(file.substr(996280, 9), "night.pcx");
}

struct PauseKey {
  const char* name;
  const char* bytes;
};
void PrintTo(const PauseKey& k, std::ostream* os) { *os << k.name; }

class PauseKeys : public ::testing::TestWithParam<PauseKey> {};

// Pressed as the program starts, the pause holds it before the menu; a
// letter lets it go and is not typed.
TEST_P(PauseKeys, HoldTheRunAndALetterEndsThePauseUntyped) {
  Launch run;
  PtySession& pty = run.pty;
  ASSERT_TRUE(run.WaitRaw());
  pty.Send(GetParam().bytes);
  pty.WaitUntil([] { return false; }, 600);
  EXPECT_EQ(pty.screen().RowText(13).find('?'), std::string::npos) << "held before the prompt";
  pty.Send("x");
  ASSERT_TRUE(run.WaitPrompt()) << run.Screen();
  pty.Send("q");
  ASSERT_TRUE(pty.WaitUntil([&] { return Trimmed(pty.screen().RowText(13)) == kPrompt + "? q"; }))
      << "the letter ending the pause is not in the answer: " << run.Screen();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, PauseKeys,
                         ::testing::Values(PauseKey{"CtrlS", "\x13"},
                                           PauseKey{"KittyPause", "\x1b[57362u"},
                                           PauseKey{"KittyCtrlS", "\x1b[115;5u"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OneReadCase {
  const char* name;
  const char* held;   // sent first, alone, to hold the program; may be empty
  const char* bytes;  // written at once, so the program reads them together
  bool breaks;        // false: the answer "q" is accepted
};
void PrintTo(const OneReadCase& c, std::ostream* os) { *os << c.name; }

class PauseInOneRead : public ::testing::TestWithParam<OneReadCase> {};

// At the prompt, the pause key and the keys after it in one read, or the
// keys in one read while the pause holds: the first key after the pause key
// ends the pause untyped, the keys after it are typed.
TEST_P(PauseInOneRead, KeysAfterTheKeyEndingThePauseAreTyped) {
  const OneReadCase& c = GetParam();
  Launch run;
  PtySession& pty = run.pty;
  ASSERT_TRUE(run.WaitPrompt()) << pty.output();
  if (*c.held) {
    pty.Send(c.held);
    pty.WaitUntil([] { return false; }, 300);
  }
  pty.Send(c.bytes);
  if (c.breaks) {
    ASSERT_TRUE(pty.WaitUntil([&] {
      return pty.screen().RowText(13).find("? *Break*") != std::string::npos;
    })) << run.Screen();
    EXPECT_EQ(run.EndAfterBreak(), 0);
    EXPECT_FALSE(run.FileExists("NASCAR.EXE"));
    return;
  }
  ASSERT_TRUE(pty.WaitUntil([&] { return Trimmed(pty.screen().RowText(13)) == kPrompt + "? q"; }))
      << run.Screen();
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_TRUE(run.FileExists("NASCAR.EXE")) << "the answer q opened the game file";
  EXPECT_EQ(run.Read("NASCAR.EXE"), "");
}

const OneReadCase kOneReadCases[] = {
    {"Answer", "", "\x13xq\r", false},
    {"KittyPauseAnswer", "", "\x1b[57362uxq\r", false},
    {"TwoPausesAnswer", "", "\x13x\x13yq\r", false},
    {"CtrlCBreaks", "", "\x13x\x03", true},
    {"HeldAnswer", "\x13", "xq\r", false},
    {"HeldCtrlCBreaks", "\x13", "x\x03", true},
};

INSTANTIATE_TEST_SUITE_P(Keys, PauseInOneRead, ::testing::ValuesIn(kOneReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BreakKeys, WithOutputRedirectedBreakGoesToTheFileAndNoWait) {
  testing_support::TempDir out_dir;
  PtyOptions options;
  options.stdout_path = out_dir / "out.txt";
  Launch run(options);
  PtySession& pty = run.pty;
  const auto out_file = [&] {
    std::ifstream in(out_dir / "out.txt", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  ASSERT_TRUE(run.WaitRaw());
  ASSERT_TRUE(pty.WaitUntil([&] { return out_file().ends_with("? "); })) << out_file();
  pty.Send("\x03");
  EXPECT_EQ(pty.WaitExit(), 0) << "ended with no key-press wait";
  const std::string out = out_file();
  EXPECT_NE(out.find("? *Break*"), std::string::npos) << out;
  EXPECT_EQ(out.find("Hit any key"), std::string::npos) << out;
}

// Standard input that never ends beeps on every byte: paced bells, no
// stream of cursor changes, and Ctrl+C at the terminal stops it.
TEST(BreakKeys, EndlessRedirectedInputIsStoppedByCtrlCAtTheTerminal) {
  PtyOptions options;
  options.stdin_path = "/dev/zero";
  Launch run(options);
  PtySession& pty = run.pty;
  pty.WaitUntil([] { return false; }, 500);
  const std::size_t before = pty.output().size();
  pty.WaitUntil([] { return false; }, 500);
  const std::size_t in_half_a_second = pty.output().size() - before;
  EXPECT_LT(in_half_a_second, 1000u) << "bells and cursor changes pour out";
  pty.Send("\x03");
  EXPECT_EQ(pty.WaitExit(5000), 0);
  EXPECT_NE(run.Screen().find("*Break*"), std::string::npos) << run.Screen();
}

}  // namespace
