// What the services may know of the running program: its module, the
// launcher's step, why it is ending, whether standard input and output are
// redirected and whether a file is open. The start-up sets it; the services
// and the end read it.
#pragma once
#include <cstdint>

#include "runtime/frame/state/module_info.h"

namespace tarnwick {

// Why the run ends. What each writes and which of the end's steps it runs
// is the end's table (runtime/frame/program_frame.cpp).
enum class EndReason : std::uint8_t {
  kNormal,          // the launcher's last step (and no end yet)
  kRequest,         // a request to end from outside the program
  kBreak,           // Ctrl+Break
  kRunTimeError,    // a failing service: RaiseError
  kStartUpFailure,  // the start-up could not finish: FailStartUp
};

// The end in force: its reason, and the run-time error's number or the
// start-up failure's message number.
struct RunEnd {
  EndReason reason = EndReason::kNormal;
  std::uint16_t code = 0;
  static constexpr RunEnd Error(std::uint16_t n) { return {EndReason::kRunTimeError, n}; }
  friend bool operator==(const RunEnd&, const RunEnd&) = default;
};

// Start-up: the module, the state of the standard streams, a normal end.
void BeginProgramState(const ModuleInfo& module, bool input_redirected, bool output_redirected);

RunEnd CurrentEnd();
void SetEnd(RunEnd end);
const ModuleInfo& CurrentModule();

// The launcher names the call it is about to make, so that a report can say
// where it failed.
void EnterStep(StepSite site);
StepSite CurrentStep();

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
