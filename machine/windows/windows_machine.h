// The Windows machine: the device rooms (console, sound, system, printer)
// wired into one machine for the services.
#pragma once
#include "machine/machine.h"
#include "machine/windows/console/console.h"
#include "machine/windows/console/console_display.h"
#include "machine/windows/console/console_keyboard.h"
#include "machine/windows/console/console_loop.h"
#include "machine/windows/printer/spooler_printer.h"
#include "machine/windows/sound/wasapi_speaker.h"
#include "machine/windows/system/tone_clock_timer.h"
#include "machine/windows/system/win32_file_system.h"
#include "machine/windows/system/win32_streams.h"
#include "machine/windows/windows_process.h"

namespace machine::windows {

class WindowsMachine {
 public:
  // Takes the console (if any) and installs the machine for the services.
  WindowsMachine();
  WindowsMachine(const WindowsMachine&) = delete;
  WindowsMachine& operator=(const WindowsMachine&) = delete;

  ConsoleLoop loop;  // first: its control handler is in before the console is taken
  Console& console;
  WindowsProcess process;
  ConsoleDisplay display;
  ConsoleKeyboard keyboard;
  Win32Streams streams;
  Win32FileSystem files;
  ToneClockTimer tone_clock;
  WasapiSpeaker speaker;
  SpoolerPrinter printer;
  Machine machine;
};

}  // namespace machine::windows
