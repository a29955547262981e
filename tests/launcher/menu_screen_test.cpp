// The launcher's menu screen on the simulated machine, cell by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "tests/support/sim_program.h"

namespace {

using machine::Cell;
using machine::sim::SimMachine;

struct MenuRow {
  int row;
  std::uint8_t attr;
  std::string text;  // with its leading spaces
};

const MenuRow kMenu[] = {
    {1, 0x07, ""},
    {2, 0x0E, "                            `Tarnwick for NASCAR'"},
    {3, 0x0E, "                                 Version 1.2"},
    {4, 0x0E, "                        Written by the Tarnwick crew."},
    {5, 0x0E, "                         #17 Quillon Motorworks Team"},
    {6, 0x0E, ""},
    {7, 0x01, "                             [1]  - Night racing"},
    {8, 0x0F, "                             [2]  - Snow Racing."},
    {9, 0x07, "                             [3]  - Normal Racing."},
    {10, 0x07, ""},
    {11, 0x0C, "                                 [Q]  - Quit"},
    {12, 0x0C, ""},
    {13, 0x8E, "                                  ? "},
};

// Runs the launcher with the answer arriving on a redirected standard input.
void RunWithAnswer(SimMachine& sim, const std::string& answer) {
  sim.streams.input_is_console = false;
  sim.streams.in = answer + "\r";
  testing_support::RunLauncherOnSim(sim);
}

TEST(MenuScreen, RowsTextsColoursAndTheRestBlank) {
  SimMachine sim;
  RunWithAnswer(sim, "q");
  const auto& s = sim.display.screen();
  for (const MenuRow& m : kMenu) {
    for (int col = 1; col <= 80; ++col) {
      const bool in_text = col <= static_cast<int>(m.text.size());
      const Cell want =
          in_text ? Cell{static_cast<std::uint8_t>(m.text[col - 1]), m.attr} : Cell{' ', 0x07};
      if (m.row == 13 && col > 36) break;  // the typed answer follows
      ASSERT_EQ(s.at(m.row, col), want) << "row " << m.row << " col " << col;
    }
  }
  for (int row = 15; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(s.at(row, col), (Cell{' ', 0x07}));
  }
  // Q: no closing message, the cursor on row 14 column 1, shown.
  EXPECT_EQ(s.cursor_row(), 14);
  EXPECT_EQ(s.cursor_col(), 1);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(sim.process.exit_code, 0);
}

TEST(MenuScreen, ClosingMessageOnRow15InBlinkingLightGreen) {
  SimMachine sim;
  RunWithAnswer(sim, "2");
  const auto& s = sim.display.screen();
  const std::string message = "                       Gentlemen,  Start Your Engines!";
  for (int col = 1; col <= 80; ++col) {
    const Cell want =
        col <= 54 ? Cell{static_cast<std::uint8_t>(message[col - 1]), 0x8A} : Cell{' ', 0x07};
    ASSERT_EQ(s.at(15, col), want) << "col " << col;
  }
  EXPECT_EQ(s.cursor_row(), 16);
  EXPECT_EQ(s.cursor_col(), 1);
}

// Redirected, the menu reaches standard output one write a printed line,
// the prompt in one write, the echoed answer in one.
TEST(MenuScreen, RedirectedOutputIsOneWriteALine) {
  SimMachine sim;
  sim.streams.output_is_console = false;
  RunWithAnswer(sim, "2");
  std::vector<std::string> want;
  for (const MenuRow& m : kMenu) want.push_back(m.row == 13 ? m.text : m.text + "\r\n");
  want.push_back("2\r\n");
  want.push_back("\r\n");
  want.push_back("                       Gentlemen,  Start Your Engines!\r\n");
  EXPECT_EQ(sim.streams.writes, want);
}

}  // namespace
