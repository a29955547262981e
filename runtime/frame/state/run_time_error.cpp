#include "runtime/frame/state/run_time_error.h"

#include <cstdio>

#include "machine/machine.h"
#include "machine/process.h"
#include "runtime/frame/state/message_table.h"
#include "runtime/frame/state/program_state.h"
#include "runtime/frame/state/run_end.h"

namespace tarnwick {
namespace {
[[noreturn]] void EndWith(RunEnd end) {
  SetEnd(end);
  if (machine::Process* process = machine::Current().process) process->SetFloatingPointRules();
  UnwindToEnd();
}
}  // namespace

void RaiseError(RunTimeError n) { EndWith(RunEnd::Error(n)); }
void FailStartUp(MessageNumber message) { EndWith(RunEnd{EndReason::kStartUpFailure, message}); }

std::string FatalReport() {
  const RunEnd end = CurrentEnd();
  const bool run_time_error = end.reason == EndReason::kRunTimeError;
  std::string report = "\r\n";
  report += run_time_error ? RunTimeErrorText(end.code) : MessageText(end.code);
  if (run_time_error) {
    const ModuleInfo& module = CurrentModule();
    const StepSite step = CurrentStep();
    report += *LookUpMessage(kJoinIn);
    if (step.line != 0) {
      report += *LookUpMessage(kJoinLine);
      report += std::to_string(step.line);
      report += *LookUpMessage(kJoinOf);
    }
    report += *LookUpMessage(kJoinModule);
    report += module.name;
    report += *LookUpMessage(kJoinAtAddress);
    char location[10];
    std::snprintf(location, sizeof location, "%04X:%04X", module.code_segment, step.offset);
    report += location;
  }
  report += "\r\n";
  return report;
}

}  // namespace tarnwick
