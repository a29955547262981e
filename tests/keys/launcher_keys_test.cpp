// The launcher on the simulated machine with the special keys pressed while
// it runs: the pause during the start beeps, printer echo of the menu and
// the answer, and the printer's faults as reports.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "machine/sim/sim_machine.h"
#include "runtime/frame/state/program_state.h"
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
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{});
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

// Keys as the terminal's keyboard gives them: Ctrl+S is the pause key,
// Ctrl+P Ctrl+PrtSc, every other byte the key that types it.
void TypeAtTheTerminal(SimMachine& sim, std::string_view keys) {
  for (char c : keys) {
    if (c == '\x13') {
      sim.keyboard.PressSpecial(SpecialKey::kPause, machine::shift::kCtrl);
    } else if (c == '\x10') {
      sim.keyboard.PressSpecial(SpecialKey::kPrintScreen, machine::shift::kCtrl);
    } else {
      sim.keyboard.Type(std::string_view(&c, 1));
    }
  }
}

struct BurstCase {
  const char* name;
  const char* keys;    // all delivered at once, during the first start beep
  const char* answer;  // as shown after the prompt; nullptr: the run breaks first
  bool echo;           // the accepted answer went to the printer
  int bells;           // Ctrl+PrtSc reaching the line's key table beeps
};
void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

const BurstCase kBurstCases[] = {
    {"LetterEndsThePause", "\x13xq\r", "q", false, 0},
    {"AnswerLetterEndsThePause", "\x13q\r", "", false, 0},
    {"TwoPauses", "\x13x\x13yq\r", "q", false, 0},
    {"CtrlCAfterTheEndingKeyBreaks", "\x13x\x03q\r", nullptr, false, 0},
    {"CtrlPrtScEndsThePauseUntyped", "\x13\x10q\r", "q", true, 0},
    {"CtrlPrtScAfterTheEndingKey", "\x13x\x10q\r", "q", true, 1},
    {"CtrlPrtScBeforeThePause", "\x10\x13xq\r", "q", true, 1},
    {"EchoOnAndOffAroundThePause", "\x10\x13x\x10q\r", "q", false, 2},
};

class KeysInOneBurst : public ::testing::TestWithParam<BurstCase> {};

// Keys that arrive together, with no break test between them, act as
// typed one by one: each meets the pause the keys before it left.
TEST_P(KeysInOneBurst, ActAsTypedOneByOne) {
  const BurstCase& c = GetParam();
  SimMachine sim;
  TypeAtTheTerminal(sim, c.keys);
  PressDuringTheBeeps(sim);
  EXPECT_EQ(testing_support::RunLauncherOnSim(sim), 0);
  if (!c.answer) {
    EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{tarnwick::EndReason::kBreak});
    EXPECT_EQ(RowText(sim, 13), "") << "broken off before the menu";
    return;
  }
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd{});
  const std::string line = std::string(34, ' ') + "? " + c.answer;
  EXPECT_EQ(RowText(sim, 13), line.substr(0, line.find_last_not_of(' ') + 1));
  EXPECT_EQ(sim.display.bells, c.bells);
  if (c.echo) {
    ASSERT_EQ(sim.printer.jobs.size(), 1u);
    EXPECT_TRUE(sim.printer.jobs[0].ends_with("\r\n" + line + "\r\n")) << sim.printer.jobs[0];
  } else {
    EXPECT_TRUE(sim.printer.jobs.empty()) << "copied with echo off: " << sim.printer.jobs[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysInOneBurst, ::testing::ValuesIn(kBurstCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
  EXPECT_EQ(tarnwick::CurrentEnd(), tarnwick::RunEnd::Error(GetParam().error));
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
