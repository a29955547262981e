/*
 * Sets up the program state, then the services, runs the launcher and ends the process. EndProgram
 * sets the end reason before it calls FinishProgram, which chooses its work by that reason.
 */
#include "runtime/frame/program_frame.h"

#include <cstdlib>

#include "machine/machine.h"
#include "machine/process.h"
#include "machine/standard_streams.h"
#include "runtime/console/text_console.h"
#include "runtime/files/binary_files.h"
#include "runtime/frame/end_sequence.h"
#include "runtime/frame/keyboard_events.h"
#include "runtime/sound/tone_generator.h"

namespace tarnwick {

void StartProgram(const ModuleInfo& module, void (*launcher)()) {
  machine::StandardStreams* streams = machine::Current().streams;
  // Comes first because it overwrites the whole state: an end reason set earlier would be lost.
  BeginProgramState(module, streams && !streams->InputIsConsole(),
                    streams && !streams->OutputIsConsole());
  InstallEndSequence({DirectConsoleWrite, FinishProgram});
  StartConsole();
  InitToneGenerator();
  StartKeyboardEvents();
  launcher();
  EndProgram();
}

void EndProgram() {
  SetEndReason(kNormalEnd);
  FinishProgram();
}

void FinishProgram() {
  CloseAllFiles();
  // Reasons 0, 1..255 and 0x800D stop the services here; 0x9800 and above skip this.
  if (EndReason() < kStartUpFailure) {
    CloseAllFiles();
    ShutdownToneGenerator();
    StopConsole();
    StopKeyboardEvents();
  }
  if (machine::Process* process = machine::Current().process) process->Exit(0);
  std::abort();  // no machine installed
}

}  // namespace tarnwick
