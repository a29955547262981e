// The console on the simulated machine: cells, cursor and attributes exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "runtime/console/text_console.h"
#include "tests/support/sim_program.h"

namespace {

using machine::Cell;
using machine::sim::SimMachine;
using testing_support::RunOnSim;
using namespace tarnwick;

// Rows and columns count from 1. Column 81 is the pending wrap: column 80 has been written and the
// cursor has not yet moved to the next row.
struct Pos {
  int row, col;
  friend bool operator==(const Pos&, const Pos&) = default;
};

// Both ends are included, and attributes are ignored.
std::string RowText(SimMachine& sim, int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(sim.display.screen().at(row, c).code);
  return s;
}

// Fills the screen with a marker so that every change is visible.
void Mark(SimMachine& sim) {
  // Writes to the simulated screen directly, so the console's own cursor and colour stay as they
  // were.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) sim.display.screen().Put(r, c, Cell{'.', 0x07});
}

struct ControlCase {
  const char* name;
  Pos start;
  char code;
  Pos end;
};

class ControlCodes : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlCodes, MoveTheCursorAsThePcDoes) {
  const ControlCase& tc = GetParam();
  SimMachine sim;
  Pos got{};
  RunOnSim(sim, [&] {
    ClearScreen();
    SetCursorPosition(tc.start.row, tc.start.col);
    // Built by count, so that code 0 still makes a string of one character; a C string would end
    // before it.
    WriteText(std::string(1, tc.code));
    // Read inside the run, where column 81 can still be told apart; once the program has ended,
    // the display's cursor stands at column 80 instead.
    got = {CursorRow(), CursorCol()};
  });
  EXPECT_EQ(got, tc.end) << tc.name;
}

// Tab stops lie eight columns apart: 1 goes to 9, 9 to 17, and 73 to 81, the pending wrap. Output
// in the pending wrap first moves to the next row, so a letter at {1, 81} lands in {2, 1} and
// leaves {2, 2}. The cursor codes do not leave row 25, and right and down do not leave row 24,
// while a line end on row 25 goes to {24, 1}.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlCodes,
    ::testing::Values(
        ControlCase{"letter", {1, 1}, 'A', {1, 2}},
        ControlCase{"letter in the last column", {1, 80}, 'A', {1, 81}},
        ControlCase{"letter in the pending wrap", {1, 81}, 'A', {2, 2}},
        ControlCase{"bell", {3, 7}, 7, {3, 7}}, ControlCase{"tab from 1", {1, 1}, 9, {1, 9}},
        ControlCase{"tab from 9", {1, 9}, 9, {1, 17}},
        ControlCase{"tab from 8 writes one space", {1, 8}, 9, {1, 9}},
        ControlCase{"tab from 73 reaches the wrap", {1, 73}, 9, {1, 81}},
        ControlCase{"tab in the pending wrap", {1, 81}, 9, {2, 9}},
        ControlCase{"line feed", {5, 10}, 10, {6, 1}},
        ControlCase{"carriage return", {5, 10}, 13, {6, 1}},
        ControlCase{"line end on row 25", {25, 10}, 13, {24, 1}},
        ControlCase{"home", {7, 7}, 11, {1, 1}}, ControlCase{"form feed", {7, 7}, 12, {1, 1}},
        ControlCase{"right", {5, 10}, 28, {5, 11}},
        ControlCase{"right from the last column", {5, 80}, 28, {6, 1}},
        ControlCase{"right on row 24 stays", {24, 80}, 28, {24, 80}},
        ControlCase{"right on row 25 stays", {25, 80}, 28, {25, 80}},
        ControlCase{"left", {5, 10}, 29, {5, 9}},
        ControlCase{"left from column 1", {5, 1}, 29, {4, 80}},
        ControlCase{"left on row 1 stays", {1, 1}, 29, {1, 1}},
        ControlCase{"left on row 25 stays", {25, 1}, 29, {25, 1}},
        ControlCase{"up", {5, 5}, 30, {4, 5}}, ControlCase{"up on row 1", {1, 5}, 30, {1, 5}},
        ControlCase{"up on row 25", {25, 5}, 30, {25, 5}}, ControlCase{"down", {5, 5}, 31, {6, 5}},
        ControlCase{"down on row 24", {24, 5}, 31, {24, 5}},
        ControlCase{"down on row 25", {25, 5}, 31, {25, 5}},
        ControlCase{"backspace is a picture", {2, 2}, 8, {2, 3}},
        ControlCase{"code 0 is a picture", {2, 2}, 0, {2, 3}},
        ControlCase{"code 127 is a picture", {2, 2}, 127, {2, 3}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "tab from 1" becomes
      // "tab_from_1". Two case names must not become equal this way. The cast is needed because
      // isalnum is undefined for negative values.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(Console, ControlCodesThatStoreOrClear) {
  SimMachine sim;
  RunOnSim(sim, [&] {
    Mark(sim);
    SetTextColour(14);
    SetCursorPosition(3, 5);
    // The explicit length of 5 carries the string past its zero byte.
    WriteText(std::string("\x08\x7f\x00\x1b\x01", 5));  // pictures, not actions
    SetCursorPosition(4, 1);
    WriteText("\t|");
    SetCursorPosition(6, 1);
    WriteText("\x07");
  });
  const auto& s = sim.display.screen();
  EXPECT_EQ(s.at(3, 5), (Cell{8, 0x0E}));
  EXPECT_EQ(s.at(3, 6), (Cell{127, 0x0E}));
  EXPECT_EQ(s.at(3, 7), (Cell{0, 0x0E}));
  EXPECT_EQ(s.at(3, 8), (Cell{27, 0x0E}));
  EXPECT_EQ(s.at(3, 9), (Cell{1, 0x0E}));
  // The tab stores blanks in columns 1 to 8, the bar lands in 9, and column 10 still holds the
  // marker.
  EXPECT_EQ(RowText(sim, 4, 1, 10), "        |.");
  EXPECT_EQ(s.at(6, 1).code, '.') << "the bell stores nothing";
  EXPECT_EQ(sim.display.bells, 1);

  SimMachine sim2;
  RunOnSim(sim2, [&] {
    Mark(sim2);
    SetTextColour(30);
    SetCursorPosition(9, 9);
    WriteText("\x0c");
  });
  // Colour 30 is 16 + 14: the blink bit 0x80 with 0x0E gives 0x8E, and the blanks take it too.
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(sim2.display.screen().at(r, 40), (Cell{' ', 0x8E}));
  EXPECT_EQ(sim2.display.screen().at(25, 40).code, '.') << "form feed leaves row 25";
}

TEST(Console, PrintLineFillsRowsAndEndsTheLine) {
  SimMachine sim;
  Pos after80{}, after81{}, after_empty{};
  RunOnSim(sim, [&] {
    ClearScreen();
    SetCursorPosition(3, 1);
    // Eighty characters leave the cursor in the pending wrap of row 3; the line end uses up that
    // wrap, giving {4, 1} and not {5, 1}.
    PrintLine(std::string(80, 'a'));
    after80 = {CursorRow(), CursorCol()};
    // The 81st character wraps to row 5, so the line ends on row 6.
    PrintLine(std::string(80, 'b') + "c");
    after81 = {CursorRow(), CursorCol()};
    PrintLine("");
    after_empty = {CursorRow(), CursorCol()};
  });
  EXPECT_EQ(RowText(sim, 3), std::string(80, 'a'));
  EXPECT_EQ(after80, (Pos{4, 1})) << "no blank row after a full row";
  EXPECT_EQ(RowText(sim, 4), std::string(80, 'b'));
  EXPECT_EQ(RowText(sim, 5, 1, 2), "c ");
  EXPECT_EQ(after81, (Pos{6, 1}));
  EXPECT_EQ(after_empty, (Pos{7, 1}));
}

TEST(Console, PrintLineFitCheck) {
  struct Case {
    int col;
    int length;
    Pos text_at;
  };
  // From column 60 there is room for 80 - 60 + 1 = 21 characters: 21 stay on row 5, and 22 start
  // on row 6. At column 1 a text of 81 is not moved, as a new row would give no more room. Column
  // 81 has no room even for one.
  for (const Case& tc : {Case{60, 30, {6, 1}}, Case{60, 21, {5, 60}}, Case{60, 22, {6, 1}},
                         Case{1, 81, {5, 1}}, Case{81, 1, {6, 1}}}) {
    SimMachine sim;
    RunOnSim(sim, [&] {
      ClearScreen();
      SetCursorPosition(5, tc.col);
      PrintLine(std::string(static_cast<std::size_t>(tc.length), 'x'));
    });
    const auto& s = sim.display.screen();
    EXPECT_EQ(s.at(tc.text_at.row, tc.text_at.col).code, 'x')
        << "col " << tc.col << " length " << tc.length;
    // A blank to the left proves that the text starts exactly here; column 1 has no such cell.
    if (tc.text_at.col > 1) {
      EXPECT_EQ(s.at(tc.text_at.row, tc.text_at.col - 1).code, ' ');
    }
  }
}

TEST(Console, ScrollingKeepsRow25) {
  SimMachine sim;
  Pos after{};
  RunOnSim(sim, [&] {
    ClearScreen();
    SetCursorPosition(25, 1);
    WriteText("bottom");
    SetCursorPosition(1, 1);
    WriteText("top");
    SetTextColour(20);  // red, blinking: the new row's attribute
    SetCursorPosition(24, 1);
    // The line end on row 24 scrolls rows 1 to 24 up by one, so the text just written is found on
    // row 23.
    PrintLine("last");
    after = {CursorRow(), CursorCol()};
  });
  const auto& s = sim.display.screen();
  EXPECT_EQ(RowText(sim, 23, 1, 4), "last");
  EXPECT_EQ(RowText(sim, 1, 1, 3), "   ") << "row 1 scrolled away";
  // Colour 20 is 16 + 4, hence 0x84.
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.at(24, c), (Cell{' ', 0x84}));
  EXPECT_EQ(RowText(sim, 25, 1, 6), "bottom");
  EXPECT_EQ(after, (Pos{24, 1}));
}

TEST(Console, ClearScreenInTheCurrentColour) {
  SimMachine sim;
  RunOnSim(sim, [&] {
    Mark(sim);
    SetTextColour(30);
    SetCursorPosition(12, 40);
    ClearScreen();
  });
  const auto& s = sim.display.screen();
  // Row 25 is included here, unlike with the form feed, which leaves it alone.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.at(r, c), (Cell{' ', 0x8E})) << r << "," << c;
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_col(), 1);
}

TEST(Console, TextColourAttributes) {
  struct Case {
    int colour;
    std::uint8_t attr;
  };
  // Colours 0 to 15 are the attribute itself. From 16 up, 16 is taken off and the blink bit set:
  // 26 gives 10, so 0x8A.
  for (const Case& tc : {Case{0, 0x00}, Case{7, 0x07}, Case{14, 0x0E}, Case{15, 0x0F},
                         Case{16, 0x80}, Case{26, 0x8A}, Case{30, 0x8E}, Case{31, 0x8F}}) {
    SimMachine sim;
    std::uint8_t attr = 0;
    RunOnSim(sim, [&] {
      SetTextColour(tc.colour);
      WriteText("x");
      // The cursor has already moved past the letter, so its cell is one column to the left.
      attr = sim.display.screen().at(CursorRow(), CursorCol() - 1).attr;
    });
    EXPECT_EQ(attr, tc.attr) << "colour " << tc.colour;
  }
}

TEST(Console, TextColourAbove31IsIllegal) {
  SimMachine sim;
  bool returned = false;
  const int code = RunOnSim(sim, [&] {
    ClearScreen();
    // The error unwinds out of the launcher, so the next line is not reached.
    SetTextColour(32);
    returned = true;
  });
  EXPECT_FALSE(returned);
  // The exit code stays 0 although the run failed; the report on the screen is what tells.
  EXPECT_EQ(code, 0);
  // The report opens with a line break, which takes it from row 1 of the cleared screen to row 2.
  EXPECT_NE(RowText(sim, 2).find("Illegal function call"), std::string::npos) << RowText(sim, 2);
}

TEST(Console, RedirectedOutputIsPlainBytes) {
  SimMachine sim;
  sim.streams.output_is_console = false;
  RunOnSim(sim, [&] {
    ClearScreen();
    SetTextColour(14);
    // The bell and the tab go out as they are, with no blanks in the tab's place.
    WriteText("ab\x07\t");
    EndLine();
    WriteText(std::string(59, 'x'));
    PrintLine(std::string(21, 'y'));  // fits: 59 written, 21 left
    WriteText(std::string(59, 'x'));
    PrintLine(std::string(22, 'z'));  // does not fit: line ended first
    // CR and LF each end a line, so this pair comes out as two CR LF pairs.
    WriteText("\r\n");
  });
  EXPECT_EQ(sim.streams.out, "ab\x07\t\r\n" + std::string(59, 'x') + std::string(21, 'y') + "\r\n" +
                                 std::string(59, 'x') + "\r\n" + std::string(22, 'z') +
                                 "\r\n\r\n\r\n");
  // A write a call; the line that does not fit is ended in the same one.
  EXPECT_EQ(sim.streams.writes,
            (std::vector<std::string>{"ab\x07\t", "\r\n", std::string(59, 'x'),
                                      std::string(21, 'y') + "\r\n", std::string(59, 'x'),
                                      "\r\n" + std::string(22, 'z') + "\r\n", "\r\n\r\n"}));
  // The screen is only cleared.
  EXPECT_EQ(sim.display.screen().at(1, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(sim.display.bells, 0) << "a redirected bell is a byte";
}

TEST(Console, AdoptionTakesTheCursorAndLeavesTheScreen) {
  SimMachine sim;
  // Columns, rows, then the cursor's row and column. A cursor on row 25 is reported as row 24, and
  // the scroll that makes this true waits for the first write.
  sim.display.start_state = {80, 25, 25, 10};
  Pos at_start{};
  bool untouched = false;
  RunOnSim(sim, [&] {
    at_start = {CursorRow(), CursorCol()};
    untouched = !sim.display.screen().written(1, 1);
    WriteText("x");  // first use scrolls once: the cursor was on row 25
  });
  EXPECT_EQ(at_start, (Pos{24, 10}));
  EXPECT_TRUE(untouched) << "nothing is drawn at start-up";
  EXPECT_EQ(sim.display.screen().at(24, 10).code, 'x');
  EXPECT_EQ(sim.display.screen().at(24, 1), (Cell{' ', 0x07})) << "the scrolled-in row";

  SimMachine odd;
  // A screen that is not 80 by 25 is not adopted: the mode is set, and the cursor starts at {1, 1}
  // instead of {3, 3}.
  odd.display.start_state = {132, 60, 3, 3};  // no text mode of ours
  RunOnSim(odd, [&] {
    at_start = {CursorRow(), CursorCol()};
    WriteText("x");
  });
  EXPECT_EQ(at_start, (Pos{1, 1}));
  EXPECT_EQ(odd.display.screen().cols(), 80);
  EXPECT_EQ(odd.display.screen().rows(), 25);
  EXPECT_EQ(odd.display.screen().at(25, 80), (Cell{' ', 0x07})) << "the mode set blanks all";
}

TEST(Console, ExitShowsTheCursorWhereTheConsoleIs) {
  SimMachine sim;
  RunOnSim(sim, [&] {
    ClearScreen();
    SetCursorPosition(10, 1);
    WriteText(std::string(80, 'w'));  // pending wrap
  });
  const auto& s = sim.display.screen();
  EXPECT_TRUE(sim.display.released);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 10);
  // The console stands at column 81, which the display does not have, so the cursor is shown in
  // the last column of the same row.
  EXPECT_EQ(s.cursor_col(), 80);
}

}  // namespace
