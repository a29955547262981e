// The answer typed at the menu and the branch the launcher takes with it,
// seen in what reaches the game file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "tests/line_input/line_keys.h"
#include "tests/support/sim_program.h"

namespace {

using machine::sim::FileCall;
using machine::sim::SimMachine;

struct DispatchCase {
  std::vector<machine::KeyCode> keys;
  std::vector<std::string> writes;  // the picture names written, in order
};

// The unquoted answer 1 and every answer the menu does not know share this list, so these cases
// cannot tell the two apart.
const std::vector<std::string> kNight{"night.pcx", "night.pcx", "night.pcx"};
const std::vector<std::string> kSnow{"snowy.pcx", "snowy.pcx", "snowy.pcx"};
// Starts with the same name as kNight, so only the second and third writes distinguish answer 3
// from answer 1.
const std::vector<std::string> kNormal{"night.pcx", "sunny.pcx", "sunny.pcx"};
const std::vector<std::string> kQuit{};

TEST(Dispatch, EachAnswerTakesItsBranch) {
  using line_test::kEnter;
  using line_test::Script;
  // Spaces around an unquoted answer are dropped, but those inside quotes stay. The answer must
  // match as a whole: 12 and Q1 are not taken by their first character. Enter accepts the full
  // line even with the cursor moved Home, and Esc discards what was typed before it.
  const DispatchCase cases[] = {
      {Script({"1", kEnter}), kNight},
      {Script({"2", kEnter}), kSnow},
      {Script({"3", kEnter}), kNormal},
      {Script({"Q", kEnter}), kQuit},
      {Script({"q", kEnter}), kQuit},
      {Script({"  q  ", kEnter}), kQuit},
      {Script({"\"q\"", kEnter}), kQuit},
      {Script({"q ", line_test::kHome, kEnter}), kQuit},
      {Script({" 2 ", kEnter}), kSnow},
      {Script({"\"2 \"", kEnter}), kNight},  // "2 " is not "2"
      {Script({"4", kEnter}), kNight},
      {Script({"x", kEnter}), kNight},
      {Script({"12", kEnter}), kNight},
      {Script({"Q1", kEnter}), kNight},
      {Script({"Night", kEnter}), kNight},
      {Script({kEnter}), kNight},
      {Script({"1,2", kEnter, "2", kEnter}), kSnow},  // only the accepted line counts
      {Script({"3", line_test::kEsc, "q", kEnter}), kQuit},
  };
  int n = 0;
  for (const DispatchCase& c : cases) {
    // A new machine for each case keeps the key queue and the recorded file calls free of the case
    // before.
    SimMachine sim;
    sim.files.AddDirectory("/GAME");
    sim.files.AddFile("/GAME/NASCAR.EXE");
    // All keys are queued before the run, because the call below returns only once the launcher
    // has ended.
    for (machine::KeyCode k : c.keys) sim.keyboard.Press(k);
    EXPECT_EQ(testing_support::RunLauncherOnSim(sim), 0);
    std::vector<std::string> writes;
    for (const auto& call : sim.files.calls) {
      if (call.call == FileCall::kWrite) writes.push_back(call.bytes);
    }
    EXPECT_EQ(writes, c.writes) << "case " << n;
    // Checked apart from the writes, so a quit answer, which writes nothing, must still open the
    // file once.
    EXPECT_EQ(sim.files.CallCount(FileCall::kOpen) + sim.files.CallCount(FileCall::kCreate), 1u)
        << "case " << n << ": the game file is opened once, for every answer";
    ++n;
  }
}

}  // namespace
