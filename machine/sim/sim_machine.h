// The simulated machine: every device in memory, installed as the current
// machine for the services.
#pragma once
#include "machine/machine.h"
#include "machine/sim/sim_display.h"
#include "machine/sim/sim_file_system.h"
#include "machine/sim/sim_keyboard.h"
#include "machine/sim/sim_printer.h"
#include "machine/sim/sim_process.h"
#include "machine/sim/sim_speaker.h"
#include "machine/sim/sim_streams.h"
#include "machine/sim/sim_tone_clock.h"

namespace machine::sim {

class SimMachine {
 public:
  SimMachine();
  ~SimMachine();
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  // Steps of the devices that log them (process, display), in order.
  SimEventLog events;
  SimDisplay display;
  SimStreams streams;
  SimKeyboard keyboard;
  SimProcess process;
  SimFileSystem files;
  SimToneClock tone_clock;
  SimSpeaker speaker{&tone_clock};
  SimPrinter printer;
  Machine machine;
};

}  // namespace machine::sim
