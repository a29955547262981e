// The launcher on the simulated machine with the special keys pressed while
// it runs: the pause during the start beeps, printer echo of the menu and
// the answer, and the printer's faults as reports.
#include <gtest/gtest.h>

#include <string>

#include "machine/sim/sim_machine.h"
#include "runtime/frame/program_state.h"
#include "tests/support/sim_program.h"

namespace {

using machine::SpecialKey;
using machine::sim::SimMachine;

std::string RowText(SimMachine& sim, int row) {
  std::string s;
  for (int c = 1; c <= 80; ++c) s += static_cast<char>(sim.display.screen().at(row, c).code);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The keys up to the first idle mark arrive while the first start beep is
// waited for.
void PressDuringTheBeeps(SimMachine& sim) {
  sim.tone_clock.on_wait = [&sim, done = false]() mutable {
    if (done) return;
    done = true;
    sim.keyboard.Poll();
  };
}

std::size_t Find(const std::string& s, const std::string& what, std::size_t from = 0) {
  return s.find(what, from);
}

TEST(LauncherKeys, ThePauseDuringTheBeepsHoldsWhileTheySoundOutAndItsKeyIsNotTyped) {
  SimMachine sim;
  sim.keyboard.PressSpecial(SpecialKey::kPause, 0);
  sim.keyboard.Idle();
  sim.keyboard.Type("x");
  sim.keyboard.Idle();
  sim.keyboard.Type("q\r");
  PressDuringTheBeeps(sim);
  std::int64_t ticks_while_held = 0;
  bool clock_ran_out = false;
  std::string title_row_while_held = "unseen";
  sim.keyboard.on_wait = [&] {
    if (ticks_while_held != 0) return;
    title_row_while_held = RowText(sim, 2);
    while (sim.tone_clock.Tick()) ++ticks_while_held;
    clock_ran_out = !sim.tone_clock.Running();
  };
  EXPECT_EQ(testing_support::RunLauncherOnSim(sim), 0);
  EXPECT_GT(ticks_while_held, 0) << "the queued beeps sounded while held";
  EXPECT_TRUE(clock_ran_out);
  EXPECT_EQ(title_row_while_held, "") << "held before the menu was drawn";
  EXPECT_EQ(RowText(sim, 13), std::string(34, ' ') + "? q")
      << "the key ending the pause is untyped";
  EXPECT_EQ(tarnwick::EndReason(), tarnwick::kNormalEnd);
}

TEST(LauncherKeys, CtrlPrtScDuringTheBeepsCopiesTheMenuUntilPressedAgain) {
  SimMachine sim;
  sim.keyboard.PressSpecial(SpecialKey::kPrintScreen, machine::shift::kCtrl);
  sim.keyboard.Idle();
  sim.keyboard.PressSpecial(SpecialKey::kPrintScreen, machine::shift::kCtrl);
  sim.keyboard.Idle();
  sim.keyboard.Type("q\r");
  PressDuringTheBeeps(sim);
  sim.keyboard.on_wait = [&] { sim.keyboard.Poll(); };
  EXPECT_EQ(testing_support::RunLauncherOnSim(sim), 0);
  ASSERT_EQ(sim.printer.jobs.size(), 1u) << "submitted when echo went off";
  const std::string& job = sim.printer.jobs[0];
  const std::size_t title = Find(job, "`Tarnwick for NASCAR'\r\n");
  const std::size_t quit = Find(job, "[Q]  - Quit\r\n", title);
  ASSERT_NE(title, std::string::npos) << job;
  ASSERT_NE(quit, std::string::npos) << job;
  EXPECT_TRUE(job.ends_with("\r\n" + std::string(34, ' ') + "? ")) << job;
  EXPECT_EQ(sim.printer.pending, "") << "nothing copied once switched off";
  EXPECT_EQ(sim.display.bells, 2)
      << "each Ctrl+PrtSc also reaches the line's key table, which beeps";
}

TEST(LauncherKeys, EchoCopiesTheAcceptedAnswerNotItsEditing) {
  SimMachine sim;
  sim.keyboard.PressSpecial(SpecialKey::kPrintScreen, machine::shift::kCtrl);
  sim.keyboard.Idle();
  sim.keyboard.TypeSlowly("x\bq\r");
  PressDuringTheBeeps(sim);
  EXPECT_EQ(testing_support::RunLauncherOnSim(sim), 0);
  ASSERT_EQ(sim.printer.jobs.size(), 1u) << "submitted at the end of the run";
  EXPECT_TRUE(sim.printer.jobs[0].ends_with("\r\n" + std::string(34, ' ') + "? q\r\n"))
      << sim.printer.jobs[0];
}

struct FaultCase {
  machine::PrinterFault fault;
  int error;
  const char* text;
};

class PrinterFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PrinterFaults, EndTheRunWithTheirReport) {
  SimMachine sim;
  sim.streams.output_is_console = false;  // the report lands in standard output
  sim.keyboard.PressSpecial(SpecialKey::kPrintScreen, machine::shift::kCtrl);
  sim.keyboard.Idle();
  sim.keyboard.Type("q\r");
  sim.printer.FailCall(1, GetParam().fault);
  PressDuringTheBeeps(sim);
  EXPECT_EQ(testing_support::RunLauncherOnSim(sim), 0);
  EXPECT_EQ(tarnwick::EndReason(), GetParam().error);
  EXPECT_NE(sim.streams.out.find(GetParam().text), std::string::npos) << sim.streams.out;
  EXPECT_TRUE(sim.printer.jobs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PrinterFaults,
    ::testing::Values(FaultCase{machine::PrinterFault::kNotReady, 24, "Device timeout"},
                      FaultCase{machine::PrinterFault::kOutOfPaper, 27, "Out of paper"},
                      FaultCase{machine::PrinterFault::kWriteFault, 25, "Device fault"},
                      FaultCase{machine::PrinterFault::kRefused, 57, "Device I/O error"},
                      FaultCase{machine::PrinterFault::kOther, 57, "Device I/O error"}));

}  // namespace
