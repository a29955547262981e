#include "runtime/frame/state/end_request.h"

#include "machine/machine.h"
#include "machine/process.h"
#include "runtime/frame/state/program_state.h"
#include "runtime/frame/state/run_end.h"
#include "runtime/frame/state/run_time_error.h"

namespace tarnwick {

bool EndRequested() {
  machine::Process* process = machine::Current().process;
  return process && process->EndRequest() != 0;
}

void CheckEndRequest() {
  if (!EndRequested() || Ending() || FilesOpen()) return;
  SetEnd(RunEnd{EndReason::kRequest});
  UnwindToEnd();
}

void CheckArithmeticFaults() {
  machine::Process* process = machine::Current().process;
  if (!process) return;
  switch (process->TakeFault()) {
    case machine::Process::Fault::kNone: return;
    case machine::Process::Fault::kInvalidOperation:
    case machine::Process::Fault::kOverflow: RaiseError(kOverflow);
    case machine::Process::Fault::kDivisionByZero: RaiseError(kDivisionByZero);
  }
}

}  // namespace tarnwick
