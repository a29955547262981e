// The machine the run-time services stand on. The services reach every
// device through this record and never know whether it is a real machine
// (Linux, Windows) or the simulated machine of the tests.
#pragma once

namespace machine {

class Display;
class StandardStreams;
class Keyboard;
class ToneClock;
class Speaker;
class FileSystem;
class Process;
class Printer;

struct Machine {
  Display* display = nullptr;
  StandardStreams* streams = nullptr;
  Keyboard* keyboard = nullptr;
  ToneClock* tone_clock = nullptr;
  Speaker* speaker = nullptr;
  FileSystem* files = nullptr;
  Process* process = nullptr;
  Printer* printer = nullptr;
};

// The record of a machine whose devices are members of these names.
template <typename Devices>
Machine RecordOf(Devices& devices) {
  return Machine{.display = &devices.display,
                 .streams = &devices.streams,
                 .keyboard = &devices.keyboard,
                 .tone_clock = &devices.tone_clock,
                 .speaker = &devices.speaker,
                 .files = &devices.files,
                 .process = &devices.process,
                 .printer = &devices.printer};
}

// The machine in use, set before the program starts; a record of no
// devices until then. The record must outlive its use.
const Machine& Current();
void Use(const Machine& m);

}  // namespace machine
