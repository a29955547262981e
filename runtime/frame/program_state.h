// What the services may know of the running program: its module, why it is
// ending, and whether standard input and output are redirected. The start-up
// (program_frame) sets it; the services and the error reports read it.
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

// Start-up: the module, the state of the standard streams, a normal end.
void BeginProgramState(const ModuleInfo& module, bool input_redirected, bool output_redirected);

EndReasonCode EndReason();
void SetEndReason(EndReasonCode code);
const ModuleInfo& CurrentModule();

// Set by the end sequence's first step; a request to end that comes later
// no longer interrupts it.
void MarkEnding();
bool Ending();

// Set at start-up when standard input / output is not the console.
bool InputRedirected();
bool OutputRedirected();

}  // namespace tarnwick
