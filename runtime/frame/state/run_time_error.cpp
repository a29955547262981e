#include "runtime/frame/state/run_time_error.h"

#include <cstdio>

#include "machine/machine.h"
#include "machine/process.h"
#include "runtime/frame/state/message_table.h"
#include "runtime/frame/state/program_state.h"
#include "runtime/frame/state/run_end.h"

namespace tarnwick {
namespace {
StepSite g_step{0, 0};
}  // namespace

void EnterStep(StepSite site) { g_step = site; }

void RaiseError(std::uint16_t code) {
  SetEndReason(code);
  if (machine::Process* process = machine::Current().process) process->SetFloatingPointRules();
  UnwindToEnd();
}

std::string FatalReport() {
  const EndReasonCode reason = EndReason();
  std::string report = "\r\n";
  report += ReportText(reason);
  if (reason < kStartUpFailure) {
    const ModuleInfo& module = CurrentModule();
    report += *LookUpMessage(kJoinIn);
    if (g_step.line != 0) {
      report += *LookUpMessage(kJoinLine);
      report += std::to_string(g_step.line);
      report += *LookUpMessage(kJoinOf);
    }
    report += *LookUpMessage(kJoinModule);
    report += module.name;
    report += *LookUpMessage(kJoinAtAddress);
    char location[10];
    std::snprintf(location, sizeof location, "%04X:%04X", module.code_segment, g_step.offset);
    report += location;
  }
  report += "\r\n";
  return report;
}

}  // namespace tarnwick
