// Start-up on the simulated machine: the system's version, the memory
// service's answers, NO87, and the arithmetic faults of the main flow.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "machine/sim/sim_machine.h"
#include "runtime/console/text_console.h"
#include "runtime/frame/state/break_check.h"
#include "tests/support/sim_program.h"

namespace {

using machine::sim::SimMachine;

struct StartCase {
  const char* name;
  std::function<void(SimMachine&)> setup;
  std::string out;  // standard output (redirected)
  bool launcher_ran;
  friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

const StartCase kStartCases[] = {
    {"Version1EndsSilentlyWithNoExitCode",
     [](SimMachine& sim) {
       sim.process.version = {1, 10};
     },
     "", false},
    {"Version2Point0IsAStartUpFailure",
     [](SimMachine& sim) {
       sim.process.version = {2, 0};
     },
     "\r\nRequires DOS 2.10 or later\r\n", false},
    {"Version2Point10Runs",
     [](SimMachine& sim) {
       sim.process.version = {2, 10};
     },
     "", true},
    {"NoRoomForTheStringSpaceIsOutOfMemory", [](SimMachine& sim) { sim.process.memory_free = 100; },
     "\r\nOut of memory in module TRN-WICK at address 1F3A:0000\r\n", false},
    {"ADamagedMemoryArenaIsAStartUpFailure",
     [](SimMachine& sim) { sim.process.arena_damaged = true; }, "\r\nDOS memory-arena error\r\n",
     false},
    {"No87IsWrittenFirstWithoutItsLeadingBlanks",
     [](SimMachine& sim) { sim.process.environment["NO87"] = "  x"; }, "x\r\n", true},
    {"No87OfBlanksOnlyWritesNothing",
     [](SimMachine& sim) { sim.process.environment["NO87"] = "   "; }, "", true},
    {"No87IsMatchedInUpperCaseOnly", [](SimMachine& sim) { sim.process.environment["no87"] = "x"; },
     "", true},
    {"No87GoesToARedirectedOutputAsItStands",
     [](SimMachine& sim) { sim.process.environment["NO87"] = "\x1b[2J\x07y"; }, "\x1b[2J\x07y\r\n",
     true},
};

class StartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUp, EndsOrRunsTheLauncher) {
  SimMachine sim;
  sim.streams.output_is_console = false;
  GetParam().setup(sim);
  bool ran = false;
  const int code = testing_support::RunOnSim(sim, [&] { ran = true; });
  EXPECT_EQ(ran, GetParam().launcher_ran);
  EXPECT_EQ(sim.streams.out, GetParam().out);
  EXPECT_EQ(code, sim.process.terminated ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Each, StartUp, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartUp, BelowVersion2NothingIsTakenOrWritten) {
  SimMachine sim;
  sim.process.version = {1, 0};
  testing_support::RunOnSim(sim, [] {});
  EXPECT_TRUE(sim.process.terminated);
  EXPECT_EQ(sim.events, std::vector<std::string>{"terminate"});
  EXPECT_FALSE(sim.display.released);
}

// At the console NO87's value is text on the screen: control codes as their
// pictures (ESC), those the console acts on acted on (CR, LF), the cursor
// record moved on, all before the launcher's first output.
TEST(StartUp, No87AtTheConsoleIsShownAsText) {
  SimMachine sim;
  sim.process.environment["NO87"] = " \x1b[31mA\rB";
  testing_support::RunOnSim(sim, [] {
    EXPECT_EQ(tarnwick::CursorRow(), 2);
    EXPECT_EQ(tarnwick::CursorCol(), 1);
  });
  EXPECT_EQ(sim.streams.out, "");
  const machine::TextScreen& screen = sim.display.screen();
  std::string row;
  for (int col = 1; col <= 6; ++col) row += static_cast<char>(screen.at(1, col).code);
  EXPECT_EQ(row, "B[31mA");
}

// A fault of the main flow's arithmetic is reported at its next break test,
// from the main flow, as its run-time error.
TEST(ArithmeticFaults, BecomeTheirRunTimeErrors) {
  using Fault = machine::Process::Fault;
  const struct {
    Fault fault;
    const char* report;
  } cases[] = {
      {Fault::kInvalidOperation, "\r\nOverflow in module TRN-WICK at address 1F3A:0000\r\n"},
      {Fault::kOverflow, "\r\nOverflow in module TRN-WICK at address 1F3A:0000\r\n"},
      {Fault::kDivisionByZero, "\r\nDivision by zero in module TRN-WICK at address 1F3A:0000\r\n"}};
  for (const auto& c : cases) {
    SimMachine sim;
    sim.streams.output_is_console = false;
    bool went_on = false;
    testing_support::RunOnSim(sim, [&] {
      sim.process.fault = c.fault;
      tarnwick::BreakCheck();
      went_on = true;
    });
    EXPECT_FALSE(went_on);
    EXPECT_EQ(sim.streams.out, c.report);
  }
}

}  // namespace
