// Start-up and the one end sequence of the program.
#pragma once
#include <cstdint>

#include "runtime/frame/module_info.h"

namespace tarnwick {

// What is ending the program: 0 a normal end, 1..255 a run-time error,
// 0x800D the break, 0x9800 and above a start-up failure.
using EndReasonCode = std::uint16_t;
inline constexpr EndReasonCode kNormalEnd = 0;
inline constexpr EndReasonCode kBreakEnd = 0x800D;
inline constexpr EndReasonCode kStartUpFailure = 0x9800;

// Prepares the machine and the services, then runs `launcher`; never returns.
[[noreturn]] void StartProgram(const ModuleInfo& module, void (*launcher)());
[[noreturn]] void EndProgram();
[[noreturn]] void FinishProgram();

EndReasonCode EndReason();
void SetEndReason(EndReasonCode code);
const ModuleInfo& CurrentModule();

// Set at start-up when standard input / output is not the console.
bool InputRedirected();
bool OutputRedirected();

}  // namespace tarnwick
