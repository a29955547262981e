// The keyboard on the Windows console: a keyboard thread beside the main
// flow, as the PC's keyboard interrupt ran beside it, reads the console's
// input events (ReadConsoleInputW) as they arrive, hands each key to the
// hook and the buffer, notes window-size changes, and delivers the
// console's break event as Ctrl+Break. It reads the console only once the
// hook is installed or keys are first asked for, so keys typed during the
// start-up meet the hook. At the end, the keys still in the buffer go back
// to the console's input, for the shell, as they stayed in the PC's key
// buffer.
#pragma once
#include <windows.h>

#include <cstdint>
#include <deque>
#include <thread>

#include "machine/native/threaded_keyboard.h"
#include "machine/windows/console/console.h"

namespace machine::windows {

class ConsoleKeyboard final : public ThreadedKeyboard {
 public:
  explicit ConsoleKeyboard(Console& console);
  ~ConsoleKeyboard() override;
  ConsoleKeyboard(const ConsoleKeyboard&) = delete;
  ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

  void Poll() override;

  // Ends the keyboard thread; the console is read no more.
  void Stop();

 private:
  void BeginReading() override;
  void WakeReader() override { SetEvent(control_); }
  void Run();
  // Takes every input event the console holds now; false when it has gone.
  bool ReadConsole();
  void Notify();
  // Puts the events of the keys still buffered back into the console.
  void GiveBackBufferedKeys();

  Console& console_;
  HANDLE control_ = nullptr;       // the main flow's requests: read, poll, quit
  bool printscreen_down_ = false;  // the keyboard thread's own
  // The events of the newest buffered keys, oldest first (the keyboard
  // thread's own until it has ended).
  std::deque<INPUT_RECORD> buffered_events_;

  // Under lock_.
  bool reading_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace machine::windows
