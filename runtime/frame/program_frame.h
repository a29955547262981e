// Start-up and the one end sequence of the program, above every service it
// starts and ends.
#pragma once
#include "runtime/frame/state/module_info.h"
#include "runtime/frame/state/program_state.h"

namespace tarnwick {

// What StartProgram returns when the system was too old to run at all.
inline constexpr int kNoExitCode = -1;

// Prepares the machine and the services, runs `launcher`, and ends the run
// however it ends: every service's frame unwound, then the end sequence.
// Returns the exit code where the machine's end returns (the host's process
// ends inside it).
int StartProgram(const ModuleInfo& module, void (*launcher)());
// The launcher's last step: a normal end.
[[noreturn]] void EndProgram();

}  // namespace tarnwick
