#include "machine/host/terminal_display.h"

#include <algorithm>
#include <thread>

namespace machine::host {

TerminalDisplay::TerminalDisplay(Terminal& terminal)
    : terminal_(terminal),
      renderer_(
          RenderOptions{terminal.features().truecolor, terminal.features().synchronized_output}) {
  int rows = 0, cols = 0;
  terminal_.Size(rows, cols);
  if (rows > 0 && cols > 0) renderer_.SetTerminalSize(rows, cols);
  UpdateExitSequence();
}

void TerminalDisplay::UpdateExitSequence() {
  const std::string seq = renderer_.ResetSequence(terminal_.features().cursor_style);
  if (seq == exit_sequence_) return;
  exit_sequence_ = seq;
  terminal_.SetExitSequence(Terminal::ExitSlot::kDisplay, seq);
}

DisplayState TerminalDisplay::Adopt() {
  // Always the 80 x 25 colour text screen; the cursor as the terminal said.
  const TerminalFeatures& f = terminal_.features();
  return DisplayState{80, 25, f.cursor_row, f.cursor_col};
}

void TerminalDisplay::FollowTerminalSize() {
  if (!terminal_.TakeResize()) return;
  int rows = 0, cols = 0;
  terminal_.Size(rows, cols);
  if (rows > 0 && cols > 0) renderer_.SetTerminalSize(rows, cols);
  renderer_.Invalidate();  // a resized terminal may have reflowed its lines
}

void TerminalDisplay::Present() {
  if (!terminal_.is_open()) return;
  FollowTerminalSize();
  buffer_.clear();
  renderer_.Render(screen(), buffer_);
  Send(buffer_);
  UpdateExitSequence();
}

// The PC's bell took a while to sound; bells come no faster here, so an
// endless run of beeping keys costs a few bytes a second, not a stream.
void TerminalDisplay::Bell() {
  if (!terminal_.is_open()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_bell_) std::this_thread::sleep_until(next_bell_);
  Send("\a");
  next_bell_ = std::max(now, next_bell_) + kBellInterval;
}

void TerminalDisplay::Release() {
  if (!terminal_.is_open()) return;
  FollowTerminalSize();
  buffer_.clear();
  renderer_.Release(screen(), terminal_.features().cursor_style, buffer_);
  Send(buffer_);
  terminal_.SetExitSequence(Terminal::ExitSlot::kDisplay, "");  // done already
}

void TerminalDisplay::Send(const std::string& bytes) {
  if (bytes.empty()) return;
  terminal_.Write(bytes);
}

}  // namespace machine::host
