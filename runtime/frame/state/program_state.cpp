#include "runtime/frame/state/program_state.h"

#include <atomic>

namespace tarnwick {
namespace {

struct ProgramState {
  const ModuleInfo* module = nullptr;
  RunEnd end;
  bool input_redirected = false;
  bool output_redirected = false;
  bool files_open = false;
};

ProgramState g_state;
std::atomic<bool> g_ending{false};  // the keyboard hook reads it beside the main flow

constexpr ModuleInfo kNoModule{"", 0};

}  // namespace

void BeginProgramState(const ModuleInfo& module, bool input_redirected, bool output_redirected) {
  g_state = ProgramState{&module, RunEnd{}, input_redirected, output_redirected, false};
  g_ending.store(false);
}

RunEnd CurrentEnd() { return g_state.end; }
void SetEnd(RunEnd end) { g_state.end = end; }
const ModuleInfo& CurrentModule() { return g_state.module ? *g_state.module : kNoModule; }
void MarkEnding() { g_ending.store(true); }
bool Ending() { return g_ending.load(); }
bool InputRedirected() { return g_state.input_redirected; }
bool OutputRedirected() { return g_state.output_redirected; }
void SetFilesOpen(bool open) { g_state.files_open = open; }
bool FilesOpen() { return g_state.files_open; }

}  // namespace tarnwick
