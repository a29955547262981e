// tarnwick.exe: the menu that sets night, snow or normal racing in
// nascar.exe, in the Windows console.
#include "launcher/main_sequence.h"
#include "machine/windows/windows_machine.h"
#include "runtime/frame/program/program_frame.h"

int main() {
  static machine::windows::WindowsMachine windows;
  tarnwick::StartProgram(tarnwick::kLauncherModule, tarnwick::RunLauncher);
}
