#include "runtime/frame/program_state.h"

namespace tarnwick {
namespace {

struct ProgramState {
  const ModuleInfo* module = nullptr;
  EndReasonCode end_reason = kNormalEnd;
  bool input_redirected = false;
  bool output_redirected = false;
  bool ending = false;
};

ProgramState g_state;

constexpr ModuleInfo kNoModule{"", 0, {}, false};

}  // namespace

void BeginProgramState(const ModuleInfo& module, bool input_redirected, bool output_redirected) {
  g_state = ProgramState{&module, kNormalEnd, input_redirected, output_redirected, false};
}

EndReasonCode EndReason() { return g_state.end_reason; }
void SetEndReason(EndReasonCode code) { g_state.end_reason = code; }
const ModuleInfo& CurrentModule() { return g_state.module ? *g_state.module : kNoModule; }
void MarkEnding() { g_state.ending = true; }
bool Ending() { return g_state.ending; }
bool InputRedirected() { return g_state.input_redirected; }
bool OutputRedirected() { return g_state.output_redirected; }

}  // namespace tarnwick
