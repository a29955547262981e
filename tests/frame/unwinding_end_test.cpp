// The end reached by unwinding, on the simulated machine: closes that fail
// inside the end, each reported once from the same depth, and the work a
// service leaves half done given up on the way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "runtime/console/line_input.h"
#include "runtime/console/text_console.h"
#include "runtime/files/binary_files.h"
#include "runtime/frame/program_frame.h"
#include "runtime/frame/state/break_check.h"
#include "runtime/frame/state/program_state.h"
#include "runtime/frame/state/run_time_error.h"
#include "tests/support/sim_program.h"

namespace {

using machine::FileError;
using machine::sim::FileCall;
using machine::sim::SimMachine;

constexpr std::uint16_t kWriteOnlyBinary = 0x0220;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

std::string RowText(SimMachine& sim, int row) {
  std::string s;
  for (int c = 1; c <= 80; ++c) s += static_cast<char>(sim.display.screen().at(row, c).code);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string ScreenText(SimMachine& sim) {
  std::string s;
  for (int row = 1; row <= 25; ++row) s += RowText(sim, row) + "\n";
  return s;
}

// Two files open at a normal end, both closes failing: each failure is
// reported once, in order, and the end runs again for each without the file
// that failed. Every close runs at the same depth of the stack: the end
// starts again from the top, never inside the end that failed.
TEST(UnwindingEnd, EachFailingCloseIsReportedOnceAndTheEndRestartsFromTheTop) {
  SimMachine sim;
  sim.streams.output_is_console = false;
  sim.files.AddFile("/GAME/NASCAR.EXE");
  sim.files.AddFile("/GAME/OTHER.DAT");
  sim.files.Fail(FileCall::kClose, FileError::kDeviceError);
  sim.files.Fail(FileCall::kClose, FileError::kNotReady);
  std::vector<std::uintptr_t> close_depths;
  sim.files.on_call = [&](const machine::sim::SimFileCallRecord& call) {
    if (call.call != FileCall::kClose) return;
    close_depths.push_back(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  };
  const int code = testing_support::RunOnSim(sim, [] {
    tarnwick::OpenBinary("nascar.exe", 1, -1, kWriteOnlyBinary);
    tarnwick::OpenBinary("other.dat", 2, -1, kWriteOnlyBinary);
    tarnwick::EndProgram();
  });
  sim.files.on_call = nullptr;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(sim.streams.out,
            "\r\nDevice I/O error in module TRN-WICK at address 1F3A:0000\r\n"
            "\r\nDisk not ready in module TRN-WICK at address 1F3A:0000\r\n");
  EXPECT_EQ(sim.files.OpenHandles(), 0u);
  ASSERT_EQ(close_depths.size(), 2u) << "a file was closed twice or not at all";
  EXPECT_EQ(close_depths[0], close_depths[1]) << "the second close ran inside the first end";
  EXPECT_EQ(std::count(sim.events.begin(), sim.events.end(), "end begins"), 3);
  EXPECT_EQ(std::count(sim.events.begin(), sim.events.end(), "exit 0"), 1);
  EXPECT_EQ(std::count(sim.events.begin(), sim.events.end(), "release display"), 1);
}

// A break whose end meets a failing close, at the console: "*Break*" once,
// the close's report once, then one key-press wait.
TEST(UnwindingEnd, ABreakWhoseCloseFailsWaitsForOneKeyAfterBothTexts) {
  SimMachine sim;
  sim.keyboard.Idle();
  sim.keyboard.Type("k");
  sim.files.AddFile("/GAME/NASCAR.EXE");
  sim.files.Fail(FileCall::kClose, FileError::kDeviceError);
  const int code = testing_support::RunOnSim(sim, [] {
    tarnwick::OpenBinary("nascar.exe", 1, -1, kWriteOnlyBinary);
    tarnwick::BreakAction();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd::Error(tarnwick::kDeviceIoError));
  const std::string screen = ScreenText(sim);
  EXPECT_EQ(Count(screen, "*Break*"), 1u) << screen;
  EXPECT_EQ(Count(screen, "Device I/O error in module TRN-WICK"), 1u) << screen;
  EXPECT_EQ(Count(screen, "Hit any key to return to system"), 1u) << screen;
  EXPECT_LT(screen.find("*Break*"), screen.find("Device I/O error")) << screen;
  EXPECT_EQ(std::count(sim.events.begin(), sim.events.end(), "pause 200 ms"), 1);
  EXPECT_EQ(sim.keyboard.left(), 0u) << "the wait did not take its key";
}

// Ctrl+Break while the answer waits for its next key: by the time the end
// closes the game file, the cursor shown for the line is hidden again and
// "*Break*" follows the whole line, although the line's cursor stood at
// its start.
TEST(UnwindingEnd, ABreakInsideLineInputGivesUpTheLineAndItsCursorOnTheWayOut) {
  SimMachine sim;
  sim.files.AddFile("/GAME/NASCAR.EXE");
  sim.keyboard.Type("abc");
  sim.keyboard.Press(machine::MakeKey(machine::scan::kHome, 0));
  sim.keyboard.Idle();
  sim.keyboard.PressSpecial(machine::SpecialKey::kBreak, machine::shift::kCtrl);
  sim.keyboard.Idle();
  sim.keyboard.Type("k");  // for the key-press wait
  bool cursor_shown_while_waiting = false;
  sim.keyboard.on_wait = [&] {
    if (sim.keyboard.waits == 1) cursor_shown_while_waiting = sim.display.screen().cursor_visible();
  };
  bool cursor_shown_at_the_end = true;
  std::string row_at_the_end;
  sim.files.on_call = [&](const machine::sim::SimFileCallRecord& call) {
    if (call.call != FileCall::kClose) return;
    cursor_shown_at_the_end = sim.display.screen().cursor_visible();
    row_at_the_end = RowText(sim, 13);
  };
  std::string answer = "untouched";
  testing_support::RunOnSim(sim, [&] {
    tarnwick::OpenBinary("nascar.exe", 1, -1, kWriteOnlyBinary);
    tarnwick::SetCursorPosition(13, 1);
    tarnwick::ReadLine("", answer);
  });
  sim.keyboard.on_wait = nullptr;
  sim.files.on_call = nullptr;
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{tarnwick::EndReason::kBreak});
  EXPECT_EQ(answer, "untouched");
  EXPECT_TRUE(cursor_shown_while_waiting) << "the fixture never showed the line's cursor";
  EXPECT_FALSE(cursor_shown_at_the_end);
  EXPECT_EQ(row_at_the_end, "? abc*Break*");
}

}  // namespace
