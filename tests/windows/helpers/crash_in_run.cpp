// Takes the console as the program does, then faults: the exception must
// give the console back before the system ends the process.
#include "machine/windows/windows_machine.h"

int main() {
  static machine::windows::WindowsMachine windows;
  *static_cast<volatile int*>(nullptr) = 1;
  return 0;
}
