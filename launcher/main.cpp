// tarnwick: the menu that sets night, snow or normal racing in nascar.exe.
#include "launcher/command_line.h"
#include "launcher/main_sequence.h"
#include "machine/posix/posix_machine.h"
#include "runtime/frame/program_frame.h"

int main(int argc, char** argv) {
  // The arguments are answered before the host takes the terminal.
  if (const auto status =
          tarnwick::CommandLineExit(argc, argv, machine::posix::StandardOutputWasClosed())) {
    return *status;
  }
  static machine::posix::PosixMachine host;
  return tarnwick::StartProgram(tarnwick::kLauncherModule, tarnwick::RunLauncher);
}
