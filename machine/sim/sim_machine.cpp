/*
 * Makes in-memory devices the current machine while a SimMachine lives.
 */
#include "machine/sim/sim_machine.h"

namespace machine::sim {

// The devices exist by now, as machine is declared last.
SimMachine::SimMachine() : machine(RecordOf(*this)) {
  process.log = &events;
  display.log = &events;
  Use(machine);
}

SimMachine::~SimMachine() {
  static constexpr Machine kNone{};
  Use(kNone);
}

}  // namespace machine::sim
