// A failure or a break in the middle of an answer on the simulated machine:
// the line is given up where it stands on the screen, the report follows
// the whole line, and no part of the line reaches a redirected output.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "runtime/console/line_input.h"
#include "runtime/console/text_console.h"
#include "runtime/frame/state/program_state.h"
#include "tests/support/sim_program.h"

namespace {

using machine::KeyCode;
using machine::MakeKey;
using machine::sim::SimMachine;
namespace scan = machine::scan;

constexpr KeyCode kHome = MakeKey(scan::kHome, 0);
constexpr KeyCode kLeft = MakeKey(scan::kLeft, 0);

const std::string kPrompt(34, ' ');
// 60 characters after the 36 of the prompt and its marker: the line runs
// 16 cells into row 14.
const std::string kLong = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string RowText(SimMachine& sim, int row) {
  std::string s;
  for (int c = 1; c <= 80; ++c) s += static_cast<char>(sim.display.screen().at(row, c).code);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct AbandonCase {
  const char* name;
  std::function<void(SimMachine&)> setup;
  tarnwick::RunEnd end;
  // What follows the line's last character on its row, and how the row
  // after it begins.
  std::string after_line;
  std::string next_row_start;
};

TEST(AbandonedLine, TheReportFollowsTheWholeLineWhereverItsCursorStood) {
  const AbandonCase cases[] = {
      {"the keyboard goes with the cursor at the line's start",
       [](SimMachine& sim) {
         sim.keyboard.Type(kLong);
         sim.keyboard.Press(kHome);
       },
       tarnwick::RunEnd::Error(62), "", "Input past end of file"},
      {"redirected input ends with the cursor moved back (Ctrl+K, Left)",
       [](SimMachine& sim) {
         sim.streams.input_is_console = false;
         sim.streams.in = kLong + "\x0b" + "xy\x1d";  // Home, "xy" over "ab", Left
       },
       tarnwick::RunEnd::Error(62), "", "Input past end of file"},
      {"Ctrl+Break while the next key is waited for",
       [](SimMachine& sim) {
         sim.keyboard.Type(kLong);
         sim.keyboard.Press(kHome);
         sim.keyboard.Press(kLeft);
         sim.keyboard.Idle();
         sim.keyboard.PressSpecial(machine::SpecialKey::kBreak, machine::shift::kCtrl);
         sim.keyboard.Idle();
         sim.keyboard.Press(kLeft);  // never taken
       },
       tarnwick::RunEnd{tarnwick::EndReason::kBreak}, "*Break*", "Hit any key"},
  };
  for (const AbandonCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimMachine sim;
    c.setup(sim);
    std::string target = "untouched";
    testing_support::RunOnSim(sim, [&] {
      tarnwick::SetCursorPosition(13, 1);
      tarnwick::ReadLine(kPrompt, target);
    });
    EXPECT_EQ(tarnwick::CurrentEnd(), c.end);
    EXPECT_EQ(target, "untouched");
    const std::string shown = sim.streams.input_is_console ? kLong : "xy" + kLong.substr(2);
    EXPECT_EQ(RowText(sim, 13), kPrompt + "? " + shown.substr(0, 44));
    EXPECT_EQ(RowText(sim, 14), shown.substr(44) + c.after_line)
        << "the line's tail is not written over";
    EXPECT_EQ(RowText(sim, 15).substr(0, c.next_row_start.size()), c.next_row_start);
  }
}

TEST(AbandonedLine, NothingOfTheLineReachesARedirectedOutput) {
  SimMachine sim;
  sim.streams.output_is_console = false;
  sim.keyboard.Type("half an answer");
  sim.keyboard.Press(kHome);
  std::string target;
  testing_support::RunOnSim(sim, [&] { tarnwick::ReadLine(kPrompt, target); });
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd::Error(62));
  ASSERT_EQ(sim.streams.out.substr(0, kPrompt.size() + 4), kPrompt + "? \r\n");
  EXPECT_EQ(sim.streams.out.find("half"), std::string::npos) << sim.streams.out;
  EXPECT_NE(sim.streams.out.find("Input past end of file"), std::string::npos);
}

}  // namespace
