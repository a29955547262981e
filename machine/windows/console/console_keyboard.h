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

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "machine/keyboard.h"
#include "machine/windows/console/console.h"

namespace machine::windows {

class ConsoleKeyboard final : public Keyboard {
 public:
  explicit ConsoleKeyboard(Console& console);
  ~ConsoleKeyboard() override;
  ConsoleKeyboard(const ConsoleKeyboard&) = delete;
  ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

  void Poll() override;
  void Wait(int timeout_ms) override;
  bool Closed() const override;
  bool NoMoreKeys() const override;

  // Ends the keyboard thread; the console is read no more.
  void Stop();

 protected:
  void HookChanged() override { BeginReading(); }

 private:
  void BeginReading();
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

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t events_ = 0;
  std::uint64_t seen_ = 0;
  std::uint64_t polls_asked_ = 0;
  std::uint64_t polls_done_ = 0;
  bool reading_ = false;  // guarded by lock_
  bool quit_ = false;
  bool closed_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace machine::windows
