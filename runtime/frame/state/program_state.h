// What the services may know of the running program: its module, why it is
// ending, whether standard input and output are redirected and whether a
// file is open. The start-up sets it; the services and the end read it.
#pragma once
#include <cstdint>

#include "runtime/frame/state/module_info.h"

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

// Set as the run begins to end: a request to end no longer interrupts it,
// and Ctrl+C is a plain key for the key-press wait. Read on any thread.
void MarkEnding();
bool Ending();

// Set at start-up when standard input / output is not the console.
bool InputRedirected();
bool OutputRedirected();

// Kept by the files service: while a file is open (the patch runs) a
// request to end waits for its close.
void SetFilesOpen(bool open);
bool FilesOpen();

}  // namespace tarnwick
