#include "machine/sim/sim_machine.h"

namespace machine::sim {

SimMachine::SimMachine() {
  machine.display = &display;
  machine.streams = &streams;
  machine.keyboard = &keyboard;
  machine.process = &process;
  machine.files = &files;
  machine.tone_clock = &tone_clock;
  machine.speaker = &speaker;
  Use(machine);
}

SimMachine::~SimMachine() {
  static Machine none;
  Use(none);
}

}  // namespace machine::sim
