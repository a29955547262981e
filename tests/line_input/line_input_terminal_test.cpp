// The answer typed at a pseudo-terminal with real key sequences, read back
// through a terminal emulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/support/key_press_wait.h"
#include "tests/support/pty_run.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::Trimmed;

using testing_support::TempDir;

// Runs the launcher on a pseudo-terminal, sends it the bytes a terminal would send for each key,
// and reads the outcome from the emulated screen, the raw output and the exit code. The program
// runs on its own time, so a test waits for the screen to show one state before it sends the next
// keys or checks a cell. The prompt is 34 blanks, a question mark in column 35 and a blank, so the
// answer starts at row 13, column 37. The absence of nascar.exe from the run's directory shows
// that a refused or broken-off answer opened nothing.
const std::string kPrompt(34, ' ');

// The launcher in a fresh directory, with waits for what line input shows.
struct Launch : testing_support::PtyRun {
  using PtyRun::PtyRun;

  // The text alone is not enough: the cursor must also be shown and on the row, so that keys are
  // sent to a prompt that is ready for them.
  bool WaitPrompt(int row = 13) {
    return pty.WaitUntil([&] {
      return pty.screen().RowText(row).find('?') != std::string::npos &&
             pty.screen().cursor_visible() && pty.screen().cursor_row() == row;
    });
  }
  // The expected text keeps its leading blanks but has none at its end, so an empty answer
  // compares as kPrompt + "?".
  bool WaitRow(int row, const std::string& text) {
    return pty.WaitUntil([&] { return Trimmed(pty.screen().RowText(row)) == text; });
  }
  bool FileExists(const std::string& name) const {
    struct stat st {};
    return ::stat((dir.path() + "/" + name).c_str(), &st) == 0;
  }
};

TEST(LineOnTerminal, TypeAndEditWithTheTerminalsKeys) {
  Launch run;
  PtySession& pty = run.pty;
  ASSERT_TRUE(run.WaitPrompt()) << pty.output();
  EXPECT_EQ(pty.screen().cursor_col(), 37);
  EXPECT_EQ(pty.screen().cursor_shape(), 2) << "underline in overwrite mode";
  // After abc the cursor is in column 40; Left twice brings it to 38, X replaces the b there, and
  // the cursor ends in 39.
  pty.Send("abc\x1b[D\x1b[DX");
  ASSERT_TRUE(run.WaitRow(13, kPrompt + "? aXc"));
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.screen().cursor_col() == 39; }));
  const auto cell = pty.screen().Cell(13, 38);
  EXPECT_EQ(cell.fg, 14);
  EXPECT_TRUE(cell.blink) << "echoed in blinking yellow";
  pty.Send("\x1b[2~");  // Ins
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.screen().cursor_shape() == 1; }))
      << "block in insert mode";
  // Y goes in before the c, giving aXYc in columns 37 to 40. With the added text, hello starts in
  // column 42 and world in 48, so the two word jumps stop at 48 and then 42.
  pty.Send("Y\x1b[F hello world\x1b[1;5D\x1b[1;5D");  // End, Ctrl+Left twice
  ASSERT_TRUE(run.WaitRow(13, kPrompt + "? aXYc hello world"));
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.screen().cursor_col() == 42; }));
  EXPECT_EQ(pty.screen().cursor_shape(), 2) << "Ctrl+Left ended insert mode";
  pty.Send("\x1b[1;5F");  // Ctrl+End
  ASSERT_TRUE(run.WaitRow(13, kPrompt + "? aXYc"));
  // Waiting for the erased row keeps the Esc apart from the next bytes, which could otherwise be
  // read with it as an Alt key.
  pty.Send("\x1b");  // a lone Esc, after its timeout: the line is erased
  ASSERT_TRUE(run.WaitRow(13, kPrompt + "?"));
  // The blanks around the 2 do not spoil the answer. The row shows two blanks before it, the
  // prompt's own and the typed one.
  pty.Send(" 2 \r");
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(Trimmed(pty.screen().RowText(13)), kPrompt + "?  2");
  EXPECT_NE(pty.screen().RowText(15).find("Gentlemen"), std::string::npos)
      << "the snow branch ran on";
}

TEST(LineOnTerminal, ACommaIsRefusedThreeRowsLower) {
  Launch run;
  PtySession& pty = run.pty;
  ASSERT_TRUE(run.WaitPrompt()) << pty.output();
  pty.Send("1,2\r");
  // Asking for the cursor on row 16 keeps the old question mark on row 13 from passing as the new
  // prompt.
  ASSERT_TRUE(run.WaitPrompt(16)) << pty.output();
  EXPECT_EQ(Trimmed(pty.screen().RowText(13)), kPrompt + "? 1,2");
  EXPECT_EQ(Trimmed(pty.screen().RowText(14)), "");
  EXPECT_EQ(Trimmed(pty.screen().RowText(15)), "Redo from start");
  EXPECT_EQ(Trimmed(pty.screen().RowText(16)), kPrompt + "?");
  EXPECT_EQ(pty.screen().cursor_col(), 37);
  EXPECT_FALSE(run.FileExists("nascar.exe")) << "nothing opened before an answer is taken";
  pty.Send("q\r");
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_EQ(pty.screen().cursor_row(), 17);
  EXPECT_EQ(pty.screen().cursor_col(), 1);
}

TEST(LineOnTerminal, APasteOfTenThousandCharacters) {
  Launch run;
  PtySession& pty = run.pty;
  ASSERT_TRUE(run.WaitPrompt()) << pty.output();
  std::string paste;
  // The repeating alphabet makes lost or swapped characters show up in the comparison below.
  for (int i = 0; i < 10000; ++i) paste += static_cast<char>('a' + i % 26);
  // In pieces, reading the program's output between them, as a terminal does.
  for (std::size_t at = 0; at < paste.size(); at += 500) {
    pty.Send(std::string_view(paste).substr(at, 500));
    // Output left unread could fill the terminal's buffer and block the program while this side is
    // still sending.
    pty.Pump(5);
  }
  pty.Send("\r");
  const auto code = pty.WaitExit(30000);
  ASSERT_TRUE(code.has_value()) << "the paste never hangs the prompt";
  EXPECT_EQ(*code, 0);
  // The line runs from row 13 column 37 over the next rows, in order.
  std::string shown = pty.screen().RowText(13).substr(36);
  // Row 13 offers 44 columns from the prompt on and the next three rows 240, 284 in all, so a line
  // of 255 characters fits in what is gathered here.
  for (int r = 14; r <= 16; ++r) shown += pty.screen().RowText(r);
  shown = Trimmed(shown);
  ASSERT_GE(shown.size(), 240u);
  EXPECT_LE(shown.size(), 255u);
  EXPECT_EQ(shown.substr(0, 240), paste.substr(0, 240));
  EXPECT_GT(pty.screen().bells(), 0) << "the characters past the limit beep";
  EXPECT_LT(pty.screen().bells(), 100)
      << "one beep for each of some 600 groups: a burst, a few bells";
}

TEST(LineOnTerminal, AnswerPipedIntoStandardInput) {
  TempDir dir;
  PtyOptions options;
  options.cwd = dir.path();
  options.program = "/bin/sh";
  // The shell's printf turns the escaped \r into a carriage return. Only standard input is the
  // pipe; output still goes to the pseudo-terminal.
  options.args = {"-c", std::string("printf '2\\r' | ") + TARNWICK_BINARY};
  PtySession pty(options);
  ASSERT_EQ(pty.WaitExit(), 0) << pty.output();
  EXPECT_EQ(Trimmed(pty.screen().RowText(13)), kPrompt + "? 2") << "echoed on the screen";
  EXPECT_NE(pty.screen().RowText(15).find("Gentlemen"), std::string::npos);
}

TEST(LineOnTerminal, StandardInputAtItsEndIsInputPastEndOfFile) {
  PtyOptions options;
  // Reading /dev/null meets the end of the input at once, before any answer.
  options.stdin_path = "/dev/null";
  Launch run(options);
  PtySession& pty = run.pty;
  ASSERT_EQ(pty.WaitExit(), 0) << pty.output();
  bool reported = false;
  for (int r = 1; r <= 25; ++r) {
    reported =
        reported || pty.screen().RowText(r).find("Input past end of file") != std::string::npos;
  }
  EXPECT_TRUE(reported) << pty.output();
  EXPECT_FALSE(run.FileExists("nascar.exe"));
}

// Standard input a FIFO held open here and never written: the wait for a
// byte has no end of its own, so only the break can end it.
TEST(LineOnTerminal, ABreakEndsTheWaitForInputFromASilentPipe) {
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "Ctrl+C typed at the terminal" : "SIGINT");
    TempDir fifo_dir;
    const std::string fifo = fifo_dir.path() + "/in";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening for both reading and writing does not block for want of a peer on Linux, and the
    // write end held here keeps the launcher from seeing an end of file.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    PtyOptions options;
    options.stdin_path = fifo;
    Launch run(options);
    PtySession& pty = run.pty;
    ASSERT_TRUE(run.WaitPrompt()) << pty.output();
    // The break has to work by both roads, as a byte from the terminal while standard input is the
    // FIFO, and as a signal to the process.
    if (typed) {
      pty.Send("\x03");
    } else {
      ::kill(pty.pid(), SIGINT);
    }
    ASSERT_TRUE(pty.WaitForText(13, "*Break*")) << pty.output();
    EXPECT_EQ(pty.WaitExit(), 0) << pty.output();
    EXPECT_FALSE(run.FileExists("nascar.exe"));
    ::close(writer);
  }
}

TEST(LineOnTerminal, CtrlCEndsTheProgramWithTheBreakAtTheEndOfTheLine) {
  Launch run;
  PtySession& pty = run.pty;
  ASSERT_TRUE(run.WaitPrompt()) << pty.output();
  // Home puts the cursor back on the a, so the break text would overwrite the answer if it were
  // printed at the cursor.
  pty.Send("ab\x1b[H\x03");
  ASSERT_TRUE(pty.WaitForText(13, "? ab*Break*")) << pty.output();
  // After this break the program waits for a key press, which has to be ended before it exits.
  ASSERT_TRUE(testing_support::EndKeyPressWait(pty, "x")) << pty.output();
  ASSERT_EQ(pty.WaitExit(), 0);
  EXPECT_FALSE(run.FileExists("nascar.exe"));
}

TEST(LineOnTerminal, KittyKeyboardProtocolIsSwitchedOnAndOff) {
  PtyOptions options;
  options.answer_queries = false;  // answered here, as a kitty-protocol terminal
  Launch run(options);
  PtySession& pty = run.pty;
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.output().find("\x1b[c") != std::string::npos; }));
  // The first reply reports the keyboard flags, the second the device attributes. A terminal
  // without the protocol would send only the second.
  pty.Send("\x1b[?0u\x1b[?62;22c");
  ASSERT_TRUE(run.WaitPrompt()) << pty.output();
  const std::size_t push = pty.output().find("\x1b[>1u");
  ASSERT_NE(push, std::string::npos) << "flags pushed";
  // Esc comes unambiguous, at once; Ctrl+Left as a CSI u key.
  pty.Send(
      "xyz\x1b[27u"
      "ab cd\x1b[1;5D\x1b[127;5u");
  // Esc erases xyz, Ctrl+Left goes from the end of "ab cd" to the c, and Ctrl+Backspace types
  // character 127 over it. Its CP437 glyph is a house, three bytes in UTF-8, so the seven bytes
  // compared are "ab ", the house and d.
  ASSERT_TRUE(pty.WaitUntil([&] {
    return pty.screen().RowText(13).substr(36, 7) ==
           "ab \xe2\x8c\x82"
           "d";
  })) << pty.screen().RowText(13);
  // This form of Esc is complete in itself, so the 2 can follow at once with no wait between them.
  pty.Send("\x1b[27u2\r");
  ASSERT_EQ(pty.WaitExit(), 0);
  const std::size_t pop = pty.output().rfind("\x1b[<u");
  ASSERT_NE(pop, std::string::npos) << "flags popped at the end";
  EXPECT_GT(pop, push);
  EXPECT_EQ(Trimmed(pty.screen().RowText(13)), kPrompt + "? 2");
}

TEST(LineOnTerminal, NoKittyFlagsForATerminalWithoutTheProtocol) {
  Launch run;
  ASSERT_TRUE(run.WaitPrompt());
  run.pty.Send("q\r");
  ASSERT_EQ(run.pty.WaitExit(), 0);
  // Neither the push nor the pop may be sent when the terminal has not reported the protocol.
  EXPECT_EQ(run.pty.output().find("\x1b[>1u"), std::string::npos);
  EXPECT_EQ(run.pty.output().find("\x1b[<u"), std::string::npos);
}

}  // namespace
