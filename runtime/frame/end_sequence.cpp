#include "runtime/frame/end_sequence.h"

#include <cstdlib>

#include "machine/machine.h"
#include "machine/process.h"
#include "runtime/frame/keyboard_events.h"

namespace tarnwick {
namespace {
EndSequence g_sequence{nullptr, nullptr};
}  // namespace

void InstallEndSequence(EndSequence sequence) { g_sequence = sequence; }

void WriteDirect(std::string_view bytes) {
  if (g_sequence.write_direct) g_sequence.write_direct(bytes);
}

void RunEndSequence() {
  MarkProgramEnding();
  if (g_sequence.finish) g_sequence.finish();
  if (machine::Process* process = machine::Current().process) process->Exit(0);
  std::abort();  // no machine installed
}

}  // namespace tarnwick
