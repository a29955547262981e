// The order of the end's steps after each way a run ends, on the simulated
// machine: what ran, in which order, and what was left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "runtime/console/text_console.h"
#include "runtime/files/binary_files.h"
#include "runtime/frame/program_frame.h"
#include "runtime/frame/state/break_check.h"
#include "runtime/frame/state/run_time_error.h"
#include "runtime/sound/tone_generator.h"
#include "tests/support/sim_program.h"

namespace {

using machine::sim::FileCall;
using machine::sim::SimMachine;

void OpenGameFile() { tarnwick::OpenBinary("nascar.exe", 1, -1, 0x0220); }

// The machine's event log with the file closes and the key waits added,
// each close saying whether tones were still sounding.
void LogEverything(SimMachine& sim) {
  sim.files.on_call = [&sim](const machine::sim::SimFileCallRecord& call) {
    if (call.call != FileCall::kClose) return;
    sim.events.push_back(std::string("close file") +
                         (sim.tone_clock.Running() ? " (tones sounding)" : ""));
  };
  sim.keyboard.on_wait = [&sim] {
    sim.events.push_back(sim.tone_clock.Running() ? "key wait (tones sounding)" : "key wait");
  };
}

// The log from the end's first step on.
std::vector<std::string> StepsFromTheEnd(const SimMachine& sim) {
  auto from = sim.events.begin();
  while (from != sim.events.end() && *from != "end begins") ++from;
  return {from, sim.events.end()};
}

struct EndCase {
  const char* name;
  std::function<void(SimMachine&)> setup;
  std::function<void(SimMachine&)> body;
  std::vector<std::string> steps;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<std::string> kGiveBack = {"release display",
                                            "give back keyboard",
                                            "give back break checking",
                                            "give back fault handlers",
                                            "release memory",
                                            "give back floating point",
                                            "exit 0"};

std::vector<std::string> Steps(std::vector<std::string> head, bool give_back = true) {
  if (give_back) head.insert(head.end(), kGiveBack.begin(), kGiveBack.end());
  return head;
}

// Keys typed before the wait (thrown away), then, after an idle moment, the
// key that ends it.
void KeysForTheWait(SimMachine& sim) {
  sim.keyboard.Type("xy");
  sim.keyboard.Idle();
  sim.keyboard.Type("k");
}

// A tone still sounding and the game file open when the run ends.
void SoundingWithFileOpen(SimMachine&) {
  OpenGameFile();
  tarnwick::PlayTone(1000, 5.0f);
}

const EndCase kEndCases[] = {
    {"NormalEndClosesWhatIsOpenAndNeverWaits", KeysForTheWait,
     [](SimMachine& sim) {
       SoundingWithFileOpen(sim);
       tarnwick::EndProgram();
     },
     Steps({"end begins", "close file (tones sounding)", "shut down device"})},
    {"BreakWaitsForAKeyAfterTheSpeakerIsSilent", KeysForTheWait,
     [](SimMachine& sim) {
       SoundingWithFileOpen(sim);
       tarnwick::BreakAction();
     },
     Steps({"end begins", "close file (tones sounding)", "shut down device", "pause 200 ms",
            "key wait"})},
    {"FailureWaitsForAKeyAfterTheSpeakerIsSilent", KeysForTheWait,
     [](SimMachine& sim) {
       SoundingWithFileOpen(sim);
       tarnwick::RaiseError(tarnwick::kDiskFull);
     },
     Steps({"end begins", "close file (tones sounding)", "shut down device", "pause 200 ms",
            "key wait"})},
    {"FailureWithOutputRedirectedNeverWaits",
     [](SimMachine& sim) {
       KeysForTheWait(sim);
       sim.streams.output_is_console = false;
     },
     [](SimMachine& sim) {
       SoundingWithFileOpen(sim);
       tarnwick::RaiseError(tarnwick::kDiskFull);
     },
     Steps({"end begins", "close file (tones sounding)", "shut down device"})},
    {"FailureWithInputRedirectedNeverWaits",
     [](SimMachine& sim) {
       KeysForTheWait(sim);
       sim.streams.input_is_console = false;
     },
     [](SimMachine& sim) {
       SoundingWithFileOpen(sim);
       tarnwick::RaiseError(tarnwick::kDiskFull);
     },
     Steps({"end begins", "close file (tones sounding)", "shut down device"})},
    {"StartUpFailureSkipsTheExitSteps",
     [](SimMachine& sim) {
       KeysForTheWait(sim);
       sim.process.version = {2, 0};
     },
     [](SimMachine&) { ADD_FAILURE() << "the launcher ran"; },
     {"end begins", "give back floating point", "exit 0"}},
    {"FailureAfterARequestHeldByTheOpenFileNeverWaits", KeysForTheWait,
     [](SimMachine& sim) {
       OpenGameFile();
       sim.process.end_request = 15;
       tarnwick::BreakCheck();
       tarnwick::RaiseError(tarnwick::kDiskFull);
     },
     Steps({"end begins", "close file", "shut down device"})},
    {"RequestToEndNeverWaits", KeysForTheWait,
     [](SimMachine& sim) {
       tarnwick::PlayTone(1000, 5.0f);
       sim.process.end_request = 15;
       tarnwick::BreakCheck();
       ADD_FAILURE() << "the request was not taken";
     },
     Steps({"end begins", "shut down device"})},
};

class EndOrder : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndOrder, RunInOrder) {
  SimMachine sim;
  LogEverything(sim);
  GetParam().setup(sim);
  const int code = testing_support::RunOnSim(sim, [&] { GetParam().body(sim); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(StepsFromTheEnd(sim), GetParam().steps);
  EXPECT_EQ(sim.files.OpenHandles(), 0u);
  EXPECT_FALSE(sim.tone_clock.Running());
  const bool waited = std::find(GetParam().steps.begin(), GetParam().steps.end(), "key wait") !=
                      GetParam().steps.end();
  // The wait threw away the keys typed before it and took exactly one;
  // without a wait all of them (and the idle moment) are left.
  EXPECT_EQ(sim.keyboard.left(), waited ? 0u : 4u);
}

INSTANTIATE_TEST_SUITE_P(EachEnd, EndOrder, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A close that fails in the end is reported like any other failure and the
// end starts again without that file: one report, one close.
TEST(EndSteps, AFailingCloseIsReportedOnceAndTheEndStartsAgain) {
  SimMachine sim;
  LogEverything(sim);
  KeysForTheWait(sim);
  sim.streams.output_is_console = false;
  sim.files.AddFile("/GAME/NASCAR.EXE");
  sim.files.Fail(FileCall::kClose, machine::FileError::kDeviceError);
  EXPECT_EQ(testing_support::RunOnSim(sim,
                                      [] {
                                        OpenGameFile();
                                        tarnwick::EndProgram();
                                      }),
            0);
  EXPECT_EQ(sim.files.CallCount(FileCall::kClose), 1u);
  EXPECT_EQ(sim.streams.out, "\r\nDevice I/O error in module TRN-WICK at address 1F3A:0000\r\n");
  EXPECT_EQ(StepsFromTheEnd(sim), Steps({"end begins", "close file", "floating-point rules",
                                         "end begins", "shut down device"}));
}

// A request to end while the game file is open waits for its close: the
// patch is never left half done.
TEST(EndSteps, ARequestWhileTheFileIsOpenWaitsForItsClose) {
  SimMachine sim;
  LogEverything(sim);
  std::vector<std::string> steps;
  EXPECT_EQ(testing_support::RunOnSim(sim,
                                      [&] {
                                        OpenGameFile();
                                        sim.process.end_request = 1;
                                        for (int site : {994441, 994453, 996281}) {
                                          tarnwick::BreakCheck();
                                          tarnwick::PutBytes(1, site, "snowy.pcx");
                                        }
                                        tarnwick::BreakCheck();
                                        tarnwick::CloseAllFiles();
                                        steps.push_back("closed");
                                        tarnwick::BreakCheck();
                                        steps.push_back("went on");
                                      }),
            0);
  EXPECT_EQ(steps, std::vector<std::string>{"closed"});
  const auto content = sim.files.Content("/GAME/NASCAR.EXE");
  ASSERT_TRUE(content.has_value());
  for (std::size_t site : {994441u, 994453u, 996281u}) {
    EXPECT_EQ(content->substr(site - 1, 9), "snowy.pcx") << site;
  }
}

}  // namespace
