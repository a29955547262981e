// The display on the Windows console: text memory drawn by the VT renderer
// at the top left of the console window. The console's own SGR 5 is not
// relied on (Windows Terminal and conhost differ, and under Wine the
// terminal behind decides): the console's loop blinks those cells at the
// PC's rate while any are shown, and has no blink to wait for otherwise.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "machine/display.h"
#include "machine/native/vt/screen_renderer.h"
#include "machine/windows/console/console.h"
#include "machine/windows/console/console_loop.h"

namespace machine::windows {

class ConsoleDisplay final : public Display, private ConsoleLoop::Timed {
 public:
  ConsoleDisplay(Console& console, ConsoleLoop& loop);
  ~ConsoleDisplay() override;
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

  DisplayState Adopt() override;
  void Present() override;
  void Bell() override;
  void Release() override;

 private:
  // On the loop's thread: the next blink phase.
  long long DueMs() override { return blink_due_ms_.load(); }
  void Tick() override;
  void FollowConsoleSize();
  void UpdateExitSequence();
  void StopBlinking();

  Console& console_;
  ConsoleLoop& loop_;
  bool blinks_ = false;  // registered with the loop; the main flow's own
  std::mutex mutex_;     // the renderer and the writes of a paint or a blink
  vt::ScreenRenderer renderer_;
  std::string buffer_;     // under mutex_
  std::string blink_out_;  // the loop's thread's own
  std::string exit_sequence_;
  // When the next blink phase begins (steady-clock ms), -1 while nothing
  // blinks: written under mutex_ by the main flow's paint and the loop's
  // blink, read by the loop without it.
  std::atomic<long long> blink_due_ms_{-1};
  static constexpr std::chrono::milliseconds kBellInterval{16};
  std::chrono::steady_clock::time_point next_bell_{};
};

}  // namespace machine::windows
