// tarnwick.exe: the menu that sets night, snow or normal racing in
// nascar.exe, in the Windows console.
#include "launcher/command_line.h"
#include "launcher/main_sequence.h"
#include "machine/windows/windows_machine.h"
#include "runtime/frame/program_frame.h"

int main(int argc, char** argv) {
  // The arguments are answered before the machine takes the console.
  if (const auto status = tarnwick::CommandLineExit(argc, argv)) return *status;
  static machine::windows::WindowsMachine windows;
  return tarnwick::StartProgram(tarnwick::kLauncherModule, tarnwick::RunLauncher);
}
