// Runs the program's frame on the simulated machine: start-up, a body in
// place of the launcher (or the launcher itself), and the end, after which
// the simulated process returns.
#pragma once
#include <functional>

#include "machine/sim/sim_machine.h"

namespace testing_support {

// Starts the program with `body` as its launcher; returns the exit code.
// The module is the launcher's own.
int RunOnSim(machine::sim::SimMachine& sim, std::function<void()> body);
// The whole launcher.
int RunLauncherOnSim(machine::sim::SimMachine& sim);

}  // namespace testing_support
