// The host machine: the device rooms (terminal, sound, system, printer)
// wired into one machine for the services.
#pragma once
#include "machine/machine.h"
#include "machine/posix/posix_process.h"
#include "machine/posix/printer/cups_printer.h"
#include "machine/posix/sound/sdl_speaker.h"
#include "machine/posix/system/posix_file_system.h"
#include "machine/posix/system/posix_streams.h"
#include "machine/posix/system/tone_clock_thread.h"
#include "machine/posix/terminal/terminal.h"
#include "machine/posix/terminal/terminal_display.h"
#include "machine/posix/terminal/terminal_keyboard.h"
#include "machine/posix/terminal/terminal_loop.h"

namespace machine::posix {

// Sets the stack every later thread of the process reserves.
struct ThreadStacks {
  ThreadStacks();
};

// SIGPIPE and SIGXFSZ ignored for the whole process before any thread
// starts: a device's own threads (a sound server's client sizing its shared
// memory past the file-size limit, or writing to a socket the server
// closed) then fail the call instead of ending the process.
struct QuietDeviceFaults {
  QuietDeviceFaults();
};

class PosixMachine {
 public:
  // Opens the controlling terminal (if any), asks what it can do and
  // installs the machine for the services.
  PosixMachine();
  PosixMachine(const PosixMachine&) = delete;
  PosixMachine& operator=(const PosixMachine&) = delete;

  ThreadStacks thread_stacks;  // before any member starts a thread
  QuietDeviceFaults quiet_device_faults;
  // Then the sound device opens on its own thread while the terminal is probed.
  ToneClockThread tone_clock;
  SdlSpeaker speaker;
  // The loop's wake before the terminal: the terminal's signal handlers
  // write to it. The loop starts once the display and keyboard are in.
  TerminalLoop loop;
  Terminal& terminal;
  TerminalDisplay display;
  TerminalKeyboard keyboard;
  PosixStreams streams;
  PosixProcess process;
  PosixFileSystem files;
  CupsPrinter printer;
  Machine machine;
};

}  // namespace machine::posix
