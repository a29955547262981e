// Start-up and the one end sequence of the program: the top of the frame,
// above every service it starts and ends.
//
// The frame's top (program_frame) may use every service and the frame's
// bottom; it installs the end sequence the bottom ends through.
#pragma once
#include "runtime/frame/module_info.h"
#include "runtime/frame/program_state.h"

namespace tarnwick {

// Prepares the machine and the services, then runs `launcher`; never returns.
[[noreturn]] void StartProgram(const ModuleInfo& module, void (*launcher)());
[[noreturn]] void EndProgram();
[[noreturn]] void FinishProgram();

}  // namespace tarnwick
