// The display on the user's terminal: text memory drawn at the terminal's
// top left on its normal screen, so it stays after the program ends.
#pragma once
#include <chrono>
#include <string>

#include "machine/display.h"
#include "machine/host/screen_renderer.h"
#include "machine/host/terminal.h"

namespace machine::host {

class TerminalDisplay final : public Display {
 public:
  explicit TerminalDisplay(Terminal& terminal);

  DisplayState Adopt() override;
  void Present() override;
  void Bell() override;
  void Release() override;

 private:
  void Send(const std::string& bytes);
  void FollowTerminalSize();
  void UpdateExitSequence();

  Terminal& terminal_;
  ScreenRenderer renderer_;
  std::string buffer_;
  std::string exit_sequence_;
  // Bells are paced this far apart.
  static constexpr std::chrono::milliseconds kBellInterval{16};
  std::chrono::steady_clock::time_point next_bell_{};
};

}  // namespace machine::host
