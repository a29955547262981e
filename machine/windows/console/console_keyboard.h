// The keyboard on the Windows console, served by the console's loop beside
// the main flow, as the PC's keyboard interrupt ran beside it: the loop
// hands it the console's input events (ReadConsoleInputW) as they arrive,
// and it hands each key to the hook and the buffer, notes window-size
// changes, and delivers the console's break event as Ctrl+Break. The
// console is read only once the hook is installed or keys are first asked
// for, so keys typed during the start-up meet the hook. At the end, the
// keys still in the buffer go back to the console's input, for the shell,
// as they stayed in the PC's key buffer.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <deque>

#include "machine/native/threaded_keyboard.h"
#include "machine/windows/console/console.h"
#include "machine/windows/console/console_loop.h"

namespace machine::windows {

class ConsoleKeyboard final : public ThreadedKeyboard, private ConsoleLoop::Input {
 public:
  ConsoleKeyboard(Console& console, ConsoleLoop& loop);
  ~ConsoleKeyboard() override;
  ConsoleKeyboard(const ConsoleKeyboard&) = delete;
  ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

  // The loop delivers keys as they come: nothing to wait for.
  void Poll() override { BeginReading(); }
  // The loop may not have looked at keys the console holds already.
  void TakeInTyped() override { AskReader(kReadBound, true); }

  // The loop serves the keyboard no more; the console is read no more.
  void Stop();

 private:
  static constexpr std::chrono::milliseconds kReadBound{200};

  void BeginReading() override;
  void WakeReader() override { loop_.Look(); }
  // ConsoleLoop::Input, on the loop's thread.
  HANDLE ConsoleInput() override;
  bool TakesBreaks() override;
  void Serve(Came came) override;
  void LoopEnded() override;
  // Takes every input event the console holds now; false when it has gone.
  bool ReadConsole();
  void Notify();
  // Puts the events of the keys still buffered back into the console.
  void GiveBackBufferedKeys();

  Console& console_;
  ConsoleLoop& loop_;
  // Registered with the loop; cleared by the first Stop (the end's, or the
  // exception filter's on whichever thread faulted).
  std::atomic<bool> served_{false};
  // The loop's thread's own while the keyboard is served.
  bool printscreen_down_ = false;
  bool console_read_ = false;  // read once since the reading began
  // The events of the newest buffered keys, oldest first.
  std::deque<INPUT_RECORD> buffered_events_;

  bool reading_ = false;  // under lock_
};

}  // namespace machine::windows
