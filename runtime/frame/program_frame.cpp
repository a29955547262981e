#include "runtime/frame/program_frame.h"

#include <cstdlib>

#include "machine/machine.h"
#include "machine/process.h"
#include "machine/standard_streams.h"
#include "runtime/console/text_console.h"
#include "runtime/files/binary_files.h"
#include "runtime/sound/tone_generator.h"

namespace tarnwick {
namespace {

struct FrameState {
  const ModuleInfo* module = nullptr;
  EndReasonCode end_reason = kNormalEnd;
  bool input_redirected = false;
  bool output_redirected = false;
  bool ending = false;
};

FrameState g_frame;

constexpr ModuleInfo kNoModule{"", 0, {}, false};

}  // namespace

void StartProgram(const ModuleInfo& module, void (*launcher)()) {
  g_frame = FrameState{};
  g_frame.module = &module;
  machine::StandardStreams* streams = machine::Current().streams;
  g_frame.output_redirected = streams && !streams->OutputIsConsole();
  g_frame.input_redirected = streams && !streams->InputIsConsole();
  StartConsole();
  InitToneGenerator();
  launcher();
  EndProgram();
}

void EndProgram() {
  g_frame.end_reason = kNormalEnd;
  FinishProgram();
}

void FinishProgram() {
  g_frame.ending = true;
  CloseAllFiles();
  if (g_frame.end_reason < kStartUpFailure) {
    CloseAllFiles();
    ShutdownToneGenerator();
    StopConsole();
  }
  if (machine::Process* process = machine::Current().process) process->Exit(0);
  std::abort();  // no machine installed
}

EndReasonCode EndReason() { return g_frame.end_reason; }
void SetEndReason(EndReasonCode code) { g_frame.end_reason = code; }
const ModuleInfo& CurrentModule() { return g_frame.module ? *g_frame.module : kNoModule; }
bool InputRedirected() { return g_frame.input_redirected; }
bool OutputRedirected() { return g_frame.output_redirected; }

}  // namespace tarnwick
