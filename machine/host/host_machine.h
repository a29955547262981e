// The host machine: the device rooms (terminal, sound, system, printer)
// wired into one machine for the services.
#pragma once
#include "machine/host/host_process.h"
#include "machine/host/printer/cups_printer.h"
#include "machine/host/sound/sdl_speaker.h"
#include "machine/host/system/posix_file_system.h"
#include "machine/host/system/posix_streams.h"
#include "machine/host/system/tone_clock_thread.h"
#include "machine/host/terminal/terminal.h"
#include "machine/host/terminal/terminal_display.h"
#include "machine/host/terminal/terminal_keyboard.h"
#include "machine/machine.h"

namespace machine::host {

// Sets the stack every later thread of the process reserves.
struct ThreadStacks {
  ThreadStacks();
};

class HostMachine {
 public:
  // Opens the controlling terminal (if any), asks what it can do and
  // installs the machine for the services.
  HostMachine();
  HostMachine(const HostMachine&) = delete;
  HostMachine& operator=(const HostMachine&) = delete;

  ThreadStacks thread_stacks;  // before any member starts a thread
  // Then the sound device opens on its own thread while the terminal is probed.
  ToneClockThread tone_clock;
  SdlSpeaker speaker;
  Terminal& terminal;
  TerminalDisplay display;
  TerminalKeyboard keyboard;
  PosixStreams streams;
  HostProcess process;
  PosixFileSystem files;
  CupsPrinter printer;
  Machine machine;
};

}  // namespace machine::host
