#include "runtime/frame/state/program_state.h"

#include <atomic>

namespace tarnwick {
namespace {

constexpr ModuleInfo kNoModule{"", 0};

// The program's state for the run, made fresh by BeginProgramState (the
// frame's start-up). The main flow's own but for `ending`.
struct ProgramState {
  const ModuleInfo* module = nullptr;
  RunEnd end;
  StepSite step{0, 0};  // the launcher's call in progress
  bool input_redirected = false;
  bool output_redirected = false;
  bool files_open = false;
  // Set by the main flow, read by the keyboard hook on the delivering
  // thread: atomic.
  std::atomic<bool> ending{false};
};

// The one object; the services reach it through the functions below.
ProgramState g_program;

}  // namespace

void BeginProgramState(const ModuleInfo& module, bool input_redirected, bool output_redirected) {
  g_program.module = &module;
  g_program.end = RunEnd{};
  g_program.input_redirected = input_redirected;
  g_program.output_redirected = output_redirected;
  g_program.files_open = false;
  g_program.ending.store(false);
}

RunEnd CurrentEnd() { return g_program.end; }
void SetEnd(RunEnd end) { g_program.end = end; }
const ModuleInfo& CurrentModule() { return g_program.module ? *g_program.module : kNoModule; }
StepSite CurrentStep() { return g_program.step; }
void EnterStep(StepSite site) { g_program.step = site; }
void MarkEnding() { g_program.ending.store(true); }
bool Ending() { return g_program.ending.load(); }
bool InputRedirected() { return g_program.input_redirected; }
bool OutputRedirected() { return g_program.output_redirected; }
void SetFilesOpen(bool open) { g_program.files_open = open; }
bool FilesOpen() { return g_program.files_open; }

}  // namespace tarnwick
