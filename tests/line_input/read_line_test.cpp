// ReadLine on the simulated machine: the prompt, the wait, the line end,
// refusals, the redirected handles and the ends of the program from inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "runtime/console/line_input.h"
#include "runtime/console/text_console.h"
#include "runtime/frame/program_frame.h"
#include "tests/line_input/line_keys.h"
#include "tests/support/sim_program.h"

namespace {

using namespace line_test;
using machine::CursorShape;
using machine::sim::SimMachine;

// Runs ReadLine inside a small program on a simulated machine and compares the screen, the cursor,
// the answer and the way the program ended. Keys or redirected bytes are queued before the run
// starts, so a script has to hold all the input the program will read. Ask then runs the program
// from a chosen row and hands back what ReadLine left behind. The later cases redirect input,
// output or both, and look at the output stream as well as the screen. With this prompt of 34
// spaces the question mark stands in column 35 and the answer begins in column 37.
const std::string kPrompt(34, ' ');

// Trailing spaces are cut, so a blank row compares equal to "" and a space typed at the end of a
// row cannot be seen through this. Rows and columns count from 1.
std::string RowText(SimMachine& sim, int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(sim.display.screen().at(row, c).code);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void Press(SimMachine& sim, const std::vector<KeyCode>& keys) {
  for (KeyCode k : keys) sim.keyboard.Press(k);
}

// The starting values are ones no finished run leaves. A target still "untouched" shows that
// ReadLine never assigned it, as when a break or the end of input stops the program inside the
// call.
struct Answer {
  std::string target = "untouched";
  int row_after = 0, col_after = 0;
  int exit_code = -1;
};

// The launcher's step: colour 30, ReadLine with the 34-space prompt from
// the given row.
Answer Ask(SimMachine& sim, int row, const std::string& prompt = kPrompt) {
  Answer a;
  a.exit_code = testing_support::RunOnSim(sim, [&] {
    tarnwick::SetTextColour(30);
    tarnwick::SetCursorPosition(row, 1);
    tarnwick::ReadLine(prompt, a.target);
    a.row_after = tarnwick::CursorRow();
    a.col_after = tarnwick::CursorCol();
  });
  return a;
}

// A copy of the screen taken while ReadLine waits. It has to be taken then, because the cursor is
// hidden again once keys are acted on.
struct WaitView {
  bool visible;
  CursorShape shape;
  int row, col;
  std::string row_text;
};

TEST(ReadLine, PromptMarkerAnswerAndLineEnd) {
  SimMachine sim;
  std::vector<WaitView> waits;
  // Each Idle below makes the keyboard run dry once and so gives one entry in waits: before any
  // key, after Ins, and after the 2.
  sim.keyboard.on_wait = [&] {
    const auto& s = sim.display.screen();
    waits.push_back(
        {s.cursor_visible(), s.cursor_shape(), s.cursor_row(), s.cursor_col(), RowText(sim, 13)});
  };
  sim.keyboard.Idle();
  sim.keyboard.Press(kIns);
  sim.keyboard.Idle();
  sim.keyboard.Type("2");
  sim.keyboard.Idle();
  sim.keyboard.Press(kEnter);
  const Answer a = Ask(sim, 13);
  EXPECT_EQ(a.target, "2");
  EXPECT_EQ(a.row_after, 14);
  EXPECT_EQ(a.col_after, 1);
  const auto& s = sim.display.screen();
  EXPECT_EQ(RowText(sim, 13), kPrompt + "? 2");
  EXPECT_EQ(s.at(13, 35).code, '?');
  // Colour 30 is 16 + 14: the 14 is the 0x0E of the attribute and the 16 becomes the blink bit,
  // 0x80. Columns 1 to 37 cover the 34 spaces, the question mark, its space and the answer.
  for (int c = 1; c <= 37; ++c) EXPECT_EQ(s.at(13, c).attr, 0x8E) << c;
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_TRUE(waits[0].visible);
  EXPECT_EQ(waits[0].shape, CursorShape::kUnderline) << "overwrite mode";
  EXPECT_EQ(waits[0].row, 13);
  EXPECT_EQ(waits[0].col, 37);
  EXPECT_EQ(waits[1].shape, CursorShape::kHalfBlock) << "insert mode";
  EXPECT_EQ(waits[2].col, 38);
  EXPECT_EQ(waits[2].row_text, kPrompt + "? 2") << "shown before the wait";
}

TEST(ReadLine, TheCursorIsHiddenWhileKeysAreActedOn) {
  SimMachine sim;
  bool hidden_after = false;
  sim.keyboard.Idle();
  Press(sim, Script({"ab", kEnter}));
  testing_support::RunOnSim(sim, [&] {
    std::string t;
    tarnwick::ReadLine("", t);
    // Read inside the program, straight after ReadLine returns. The Idle before the keys makes
    // sure there was a wait, during which the cursor is shown.
    hidden_after = !sim.display.screen().cursor_visible();
  });
  EXPECT_TRUE(hidden_after);
}

// Enter takes the cursor from row 13 to 14, the refusal leaves that row empty and prints on 15,
// and the prompt comes again on 16. The accepted answer's Enter then ends on row 17.
TEST(ReadLine, ACommaIsRefusedAndTheQuestionComesThreeRowsLower) {
  SimMachine sim;
  Press(sim, Script({"1,2", kEnter, "2", kEnter}));
  const Answer a = Ask(sim, 13);
  EXPECT_EQ(a.target, "2");
  EXPECT_EQ(RowText(sim, 13), kPrompt + "? 1,2");
  EXPECT_EQ(RowText(sim, 14), "");
  EXPECT_EQ(RowText(sim, 15), "Redo from start");
  EXPECT_EQ(RowText(sim, 16), kPrompt + "? 2");
  EXPECT_EQ(a.row_after, 17);
}

// Without scrolling, the four questions would stand on rows 20, 23, 26 and 29 and the last Enter
// would reach row 30. Row 24 is the lowest the text uses, so everything has moved up by 6: the
// first question is on row 14 and the last on row 23.
TEST(ReadLine, RefusalsAtTheBottomScrollTheScreen) {
  SimMachine sim;
  Press(sim, Script({",", kEnter, "\"a\"b", kEnter, "a,", kEnter, "x", kEnter}));
  const Answer a = Ask(sim, 20);
  EXPECT_EQ(a.target, "x");
  EXPECT_EQ(a.row_after, 24);
  const std::vector<std::string> want = {
      kPrompt + "? ,",  "", "Redo from start", kPrompt + "? \"a\"b", "", "Redo from start",
      kPrompt + "? a,", "", "Redo from start", kPrompt + "? x",      ""};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(RowText(sim, static_cast<int>(14 + i)), want[i]) << "row " << 14 + i;
  }
  EXPECT_FALSE(sim.display.screen().written(25, 1)) << "the bottom line never scrolls";
}

// 78 letters, the question mark in column 79 and its space in column 80 fill the row exactly, so
// the answer starts in column 1 of row 14.
TEST(ReadLine, AMarkerEndingTheRowMovesEditingToTheNextRow) {
  SimMachine sim;
  Press(sim, Script({"ab", kEnter}));
  const Answer a = Ask(sim, 13, std::string(78, 'p'));
  EXPECT_EQ(a.target, "ab");
  EXPECT_EQ(sim.display.screen().at(13, 79).code, '?');
  EXPECT_EQ(RowText(sim, 14), "ab");
  EXPECT_EQ(a.row_after, 15);
}

// From column 37 a row has room for 44 characters, so the 45th w falls on row 14. After Home the
// cursor is on row 13 and Enter goes to row 14, although text stands there; after End it goes from
// row 14 to 15.
TEST(ReadLine, TheLineEndIsMadeFromTheRowOfTheCursor) {
  const std::string text(45, 'w');
  for (const auto& [key, row] : {std::pair{kHome, 14}, std::pair{kEnd, 15}}) {
    SimMachine sim;
    Press(sim, Script({text.c_str(), key, kEnter}));
    const Answer a = Ask(sim, 13);
    EXPECT_EQ(a.target, text) << "the whole line, wherever the cursor";
    EXPECT_EQ(a.row_after, row);
    EXPECT_EQ(a.col_after, 1);
  }
}

// Home puts the cursor on the a, yet *Break* must follow the c: the break moves to the end of the
// line before it prints, so it overwrites nothing typed.
TEST(ReadLine, CtrlCBreaksAtTheEndOfTheLine) {
  SimMachine sim;
  Press(sim, Script({"abc", kHome, Ctrl('C'), "never"}));
  const Answer a = Ask(sim, 13);
  EXPECT_EQ(a.exit_code, 0);
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{tarnwick::EndReason::kBreak});
  EXPECT_EQ(a.target, "untouched");
  EXPECT_EQ(RowText(sim, 13), kPrompt + "? abc*Break*");
}

TEST(ReadLine, AKeyboardThatHasGoneEndsWithInputPastEndOfFile) {
  SimMachine sim;
  sim.keyboard.Type("ab");  // then nothing more can come
  const Answer a = Ask(sim, 13);
  EXPECT_EQ(a.exit_code, 0);
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd::Error(62));
  EXPECT_EQ(RowText(sim, 13), kPrompt + "? ab") << "what was typed is shown";
}

// The line holds 240 characters, which leaves 9,760 of the paste without room. 610 beeps for them
// means groups of 16, not a beep for each character. All keys are queued beforehand, so the
// keyboard never has to wait.
TEST(ReadLine, APasteOfTenThousandCharactersKeepsItsOrderUpToTheLimit) {
  SimMachine sim;
  std::string paste;
  for (int i = 0; i < 10000; ++i) paste += static_cast<char>('A' + i % 26);
  sim.keyboard.Type(paste);
  sim.keyboard.Press(kEnter);
  const Answer a = Ask(sim, 13);
  EXPECT_EQ(a.target, paste.substr(0, 240));
  EXPECT_EQ(sim.display.bells, 610) << "one beep for every group that did not fit";
  EXPECT_EQ(sim.keyboard.waits, 0);
}

struct RedirectedCase {
  std::string in;
  std::string target;  // "" with a refusal count
  int refusals;
};

TEST(ReadLineRedirected, EachByteActsAsTheKeyThatTypesIt) {
  // Editing works on bytes as on keys: \x08 removes the b before the c comes, and \x1b drops abc
  // so that only x is left. In the last case the cursor goes back to the a, X overwrites it, and
  // the bytes after the CR play no part in the answer.
  const RedirectedCase cases[] = {
      {"2\r", "2", 0},
      {"ab\x08"
       "c\r",
       "ac", 0},
      {"abc\x1bx\r", "x", 0},
      {"a\nb\r", "a", 0},  // a lone LF ends the line as Enter does
      {"2\n", "2", 0},
      {"1,2\r\n2\r\n", "2", 1},  // CR LF is one Enter: no empty line between
      {"1,2\n2\n", "2", 1},
      {"\t1\r", "1", 0},
      {" \"2 \" \r", "2 ", 0},
      {"1,2\r2\r", "2", 1},
      {"\x01\x7f\r", "\x01\x7f", 0},
      {"abc\x02X\rrest", "Xbc", 0},  // Ctrl+B: word left
  };
  for (const RedirectedCase& c : cases) {
    SimMachine sim;
    sim.streams.input_is_console = false;
    sim.streams.in = c.in;
    const Answer a = Ask(sim, 13);
    EXPECT_EQ(a.target, c.target) << "input of " << c.in.size() << " bytes";
    // The question starts on row 13, so a refusal stands on row 15. Both sides are truth values:
    // the row must hold the message when one refusal is expected and must not when none is.
    EXPECT_EQ(RowText(sim, 15) == "Redo from start", c.refusals == 1);
    EXPECT_EQ(sim.keyboard.waits, 0) << "the keyboard is not read";
  }
}

TEST(ReadLineRedirected, InputEndingBeforeEnterIsInputPastEndOfFile) {
  SimMachine sim;
  sim.streams.input_is_console = false;
  sim.streams.in = "abc";
  const Answer a = Ask(sim, 13);
  EXPECT_EQ(a.exit_code, 0);
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd::Error(62));
  EXPECT_EQ(a.target, "untouched");
  EXPECT_EQ(RowText(sim, 13), kPrompt + "? abc");
}

TEST(ReadLineRedirected, BothHandlesRedirectedShowNothing) {
  SimMachine sim;
  sim.streams.input_is_console = false;
  sim.streams.output_is_console = false;
  sim.streams.in = "1,2\rq\r";
  std::string target;
  // Starts at -1 so that a program ending inside ReadLine, before the difference is taken, cannot
  // pass for one that painted nothing.
  int presents = -1;
  testing_support::RunOnSim(sim, [&] {
    const int before = sim.display.presents;
    tarnwick::ReadLine(kPrompt, target);
    presents = sim.display.presents - before;
  });
  EXPECT_EQ(target, "q");
  EXPECT_EQ(presents, 0) << "no cursor shown, nothing painted";
  EXPECT_EQ(sim.streams.out, kPrompt + "? 1,2\r\n\r\nRedo from start\r\n" + kPrompt + "? q\r\n");
  // One write for each prompt, each line and the refusal.
  EXPECT_EQ(sim.streams.writes,
            (std::vector<std::string>{kPrompt + "? ", "1,2\r\n", "\r\nRedo from start\r\n",
                                      kPrompt + "? ", "q\r\n"}));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowText(sim, r), "") << "row " << r;
}

// The prompt goes to the stream alone, so the echo begins in column 1 of the row. Left and X turn
// ab into aX on the screen, while the stream gets only the finished line, without the editing.
TEST(ReadLineRedirected, OutputRedirectedEchoesOnTheScreenAndWritesTheLine) {
  SimMachine sim;
  sim.streams.output_is_console = false;
  sim.keyboard.Idle();
  Press(sim, Script({"ab", kLeft, "X", kEnter}));
  bool cursor_shown = false;
  sim.keyboard.on_wait = [&] { cursor_shown = sim.display.screen().cursor_visible(); };
  const Answer a = Ask(sim, 13);
  EXPECT_EQ(a.target, "aX");
  EXPECT_TRUE(cursor_shown);
  EXPECT_EQ(sim.streams.out, kPrompt + "? aX\r\n");
  EXPECT_EQ(RowText(sim, 13), "aX") << "the echo stands at the screen's cursor";
  EXPECT_EQ(a.row_after, 14) << "the line end is made on the screen too";
}

}  // namespace
