/*
 * Installs the console events, opens the console, builds the devices and puts the finished machine
 * to use.
 */
#include "machine/windows/windows_machine.h"

#include "machine/windows/console/console_events.h"

namespace machine::windows {
namespace {

Console& OpenConsole() {
  console_events::Install();
  Console& c = Console::Get();
  c.Open();
  return c;
}

}  // namespace

// machine is declared last in the class, so RecordOf runs when the devices are already
// constructed.
WindowsMachine::WindowsMachine()
    : console(OpenConsole()),
      process(console),
      display(console),
      keyboard(console),
      machine(RecordOf(*this)) {
  Use(machine);
}

}  // namespace machine::windows
