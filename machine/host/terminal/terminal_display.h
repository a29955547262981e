// The display on the user's terminal: text memory drawn at the terminal's
// top left on its normal screen, so it stays after the program ends. Where
// the terminal shows SGR 5 steady, a thread of the display's own blinks
// those cells at the PC's rate while any are shown, and sleeps otherwise.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "machine/display.h"
#include "machine/host/terminal/terminal.h"
#include "machine/vt/screen_renderer.h"

namespace machine::host {

using vt::RenderOptions;
using vt::ScreenRenderer;

class TerminalDisplay final : public Display {
 public:
  explicit TerminalDisplay(Terminal& terminal);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  DisplayState Adopt() override;
  void Present() override;
  void Bell() override;
  void Release() override;

 private:
  void Send(const std::string& bytes);
  void FollowTerminalSize();
  void UpdateExitSequence();
  void StopBlinking();
  void BlinkLoop();

  Terminal& terminal_;
  std::mutex mutex_;  // the renderer and the writes of a paint
  ScreenRenderer renderer_;
  std::string buffer_;
  std::string exit_sequence_;
  std::condition_variable blink_wake_;
  bool blink_stop_ = false;
  std::thread blinker_;
  // Bells are paced this far apart.
  static constexpr std::chrono::milliseconds kBellInterval{16};
  std::chrono::steady_clock::time_point next_bell_{};
};

}  // namespace machine::host
