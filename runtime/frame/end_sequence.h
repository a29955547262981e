// The way out of the program as the services see it. The end sequence
// (closing files, silencing the speaker, releasing the console) and the
// console's direct output sit above the services that raise errors; the
// start-up installs them here, so that a report raised anywhere can be
// written and the program ended without this side knowing the services.
#pragma once
#include <string_view>

namespace tarnwick {

struct EndSequence {
  void (*write_direct)(std::string_view bytes);  // direct console output
  void (*show)();                                // the display shows text memory
  void (*show_cursor)(bool shown);               // the hardware cursor at the console's
  bool (*files_open)();                          // a file is open (the patch runs)
  void (*drop_work)();                           // a failing service's half-done work
  void (*finish)();                              // never returns
};

void InstallEndSequence(EndSequence sequence);

// Writes through the installed direct output; before start-up, nowhere.
void WriteDirect(std::string_view bytes);

// Through the installed sequence; before start-up they do nothing and a
// file is never open.
void ShowScreen();
void ShowCursorAtConsole(bool shown);
bool FilesOpen();
void DropWork();

// Runs the installed end sequence. Before start-up nothing is open, so the
// machine's process simply ends.
[[noreturn]] void RunEndSequence();

}  // namespace tarnwick
