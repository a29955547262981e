/*
 * Reaches a test's body through a global that holds it only while StartProgram runs, so runs must
 * not nest: an inner one would leave the global empty.
 */
#include "tests/support/sim_program.h"

#include "launcher/main_sequence.h"
#include "runtime/frame/program_frame.h"

namespace testing_support {
namespace {
std::function<void()> g_body;
void RunBody() { g_body(); }
}  // namespace

int RunOnSim(machine::sim::SimMachine& /*sim*/, std::function<void()> body) {
  g_body = std::move(body);
  const int code = tarnwick::StartProgram(tarnwick::kLauncherModule, RunBody);
  g_body = nullptr;
  return code;
}

int RunLauncherOnSim(machine::sim::SimMachine& sim) { return RunOnSim(sim, tarnwick::RunLauncher); }

}  // namespace testing_support
