/*
 * Builds the machine's parts in member order, opening the console before the parts that take it
 * are constructed, then installs the finished record.
 */
#include "machine/windows/windows_machine.h"

namespace machine::windows {
namespace {

Console& OpenConsole() {
  Console& c = Console::Get();
  c.Open();
  return c;
}

}  // namespace

WindowsMachine::WindowsMachine()
    : console(OpenConsole()),
      process(console, loop),
      display(console, loop),
      keyboard(console, loop),
      streams(loop.enders()),
      files(loop.enders()),
      machine(RecordOf(*this)) {
  Use(machine);
}

}  // namespace machine::windows
