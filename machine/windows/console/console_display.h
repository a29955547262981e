// The display on the Windows console: text memory drawn by the VT renderer
// at the top left of the console window. The console's own SGR 5 is not
// relied on (Windows Terminal and conhost differ, and under Wine the
// terminal behind decides): a thread of the display's own blinks those
// cells at the PC's rate while any are shown, and sleeps otherwise.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "machine/display.h"
#include "machine/native/vt/screen_renderer.h"
#include "machine/windows/console/console.h"

namespace machine::windows {

class ConsoleDisplay final : public Display {
 public:
  explicit ConsoleDisplay(Console& console);
  ~ConsoleDisplay() override;
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

  DisplayState Adopt() override;
  void Present() override;
  void Bell() override;
  void Release() override;

 private:
  void FollowConsoleSize();
  void UpdateExitSequence();
  void StopBlinking();
  void BlinkLoop();

  Console& console_;
  std::mutex mutex_;  // the renderer and the writes of a paint
  vt::ScreenRenderer renderer_;
  std::string buffer_;
  std::string exit_sequence_;
  std::condition_variable blink_wake_;
  bool blink_stop_ = false;
  std::thread blinker_;
  static constexpr std::chrono::milliseconds kBellInterval{16};
  std::chrono::steady_clock::time_point next_bell_{};
};

}  // namespace machine::windows
