// The host machine: the user's terminal, standard streams and process.
//
// The host room (machine/host/): the terminal, SDL2 sound, POSIX files,
// streams and signals. It implements the machine interfaces and may use
// them, SDL2 and POSIX; it never includes a run-time service or the launcher.
#pragma once
#include "machine/host/cups_printer.h"
#include "machine/host/host_process.h"
#include "machine/host/posix_file_system.h"
#include "machine/host/posix_streams.h"
#include "machine/host/sdl_speaker.h"
#include "machine/host/terminal.h"
#include "machine/host/terminal_display.h"
#include "machine/host/terminal_keyboard.h"
#include "machine/host/tone_clock_thread.h"
#include "machine/machine.h"

namespace machine::host {

class HostMachine {
 public:
  // Opens the controlling terminal (if any), asks what it can do and
  // installs the machine for the services.
  HostMachine();
  HostMachine(const HostMachine&) = delete;
  HostMachine& operator=(const HostMachine&) = delete;

  Terminal& terminal;
  TerminalDisplay display;
  TerminalKeyboard keyboard;
  PosixStreams streams;
  HostProcess process;
  PosixFileSystem files;
  ToneClockThread tone_clock;
  SdlSpeaker speaker;
  CupsPrinter printer;
  Machine machine;
};

}  // namespace machine::host
