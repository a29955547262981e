// tarnwick: the menu that sets night, snow or normal racing in nascar.exe.
#include "launcher/main_sequence.h"
#include "machine/host/host_machine.h"
#include "runtime/frame/program/program_frame.h"

int main() {
  static machine::host::HostMachine host;
  return tarnwick::StartProgram(tarnwick::kLauncherModule, tarnwick::RunLauncher);
}
