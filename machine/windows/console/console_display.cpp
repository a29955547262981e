/*
 * Paints the text screen onto the console through a VT renderer and times the blinking itself.
 * Present takes up a size change, renders into buffer_, writes that out and sets when the next
 * blink is due; Tick, on the loop's thread, writes a blink phase and sets the following one.
 * mutex_ keeps the two from mixing their output or the renderer's state.
 */
#include "machine/windows/console/console_display.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace machine::windows {
namespace {

vt::RenderOptions ConsoleOptions() {
  vt::RenderOptions options;
  // The console shows 24-bit colour since Windows 10 1703; NO_COLOR set to
  // a non-empty value keeps to the 16 palette colours.
  const char* no_color = std::getenv("NO_COLOR");
  options.truecolor = no_color == nullptr || *no_color == '\0';
  options.synchronized_output = false;
  options.background_colour_erase = true;
  options.blink = false;  // the console shows SGR 5 steady: the program blinks
  options.self_blink = true;
  options.cursor_styles = true;
  return options;
}

// The start of the blink phase after now, in steady-clock ms: the phases
// keep to one grid, whenever the blinking began.
long long NextPhaseMs() {
  const long long phase = vt::ScreenRenderer::kBlinkPhaseMs;
  const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
  // The result is strictly later than now: with a phase of 250 ms, both 1000 and 1249 give 1250.
  return (now / phase + 1) * phase;
}

}  // namespace

ConsoleDisplay::ConsoleDisplay(Console& console, ConsoleLoop& loop)
    : console_(console), loop_(loop), renderer_(ConsoleOptions()) {
  int rows = 0, cols = 0;
  if (console_.Size(rows, cols)) renderer_.SetTerminalSize(rows, cols);
  UpdateExitSequence();
  if (console_.is_open()) {
    blinks_ = true;
    loop_.Add(this);
  }
}

ConsoleDisplay::~ConsoleDisplay() { StopBlinking(); }

void ConsoleDisplay::StopBlinking() {
  if (!blinks_) return;
  blinks_ = false;
  loop_.Remove(this);
}

void ConsoleDisplay::Tick() {
  const std::lock_guard lock(mutex_);
  if (!renderer_.blinking()) {
    blink_due_ms_.store(-1);
    return;
  }
  blink_out_.clear();
  renderer_.BlinkTick(blink_out_);
  console_.Write(blink_out_);
  blink_due_ms_.store(NextPhaseMs());
}

void ConsoleDisplay::UpdateExitSequence() {
  std::string seq = renderer_.ResetSequence(0);
  if (seq == exit_sequence_) return;
  exit_sequence_ = seq;
  console_.SetExitSequence(std::move(seq));
}

DisplayState ConsoleDisplay::Adopt() {
  DisplayState state{80, 25, 0, 0};
  console_.CursorAtStart(state.cursor_row, state.cursor_col);
  return state;
}

void ConsoleDisplay::FollowConsoleSize() {
  if (!console_.TakeResize()) return;
  int rows = 0, cols = 0;
  if (console_.Size(rows, cols)) renderer_.SetTerminalSize(rows, cols);
  renderer_.Invalidate();
}

void ConsoleDisplay::Present() {
  if (!console_.is_open()) return;
  bool begun = false;
  {
    const std::lock_guard lock(mutex_);
    FollowConsoleSize();
    // A due time already set is kept while the blinking goes on, so frequent paints cannot push
    // the next phase back.
    const bool was_blinking = renderer_.blinking();
    buffer_.clear();
    renderer_.Render(screen(), buffer_);
    console_.Write(buffer_);
    UpdateExitSequence();
    if (!renderer_.blinking()) {
      blink_due_ms_.store(-1);
    } else if (!was_blinking) {
      blink_due_ms_.store(NextPhaseMs());
      begun = true;
    }
  }
  // Called after mutex_ is let go, as Tick takes it too, and only when blinking begins: later
  // phases are set by Tick.
  if (begun) loop_.Look();
}

void ConsoleDisplay::Bell() {
  if (!console_.is_open()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_bell_) std::this_thread::sleep_until(next_bell_);
  {
    const std::lock_guard lock(mutex_);
    console_.Write("\a");
  }
  // now dates from before the sleep: bells asked for at 0 and 5 ms sound at 0 and 16, and the next
  // may sound at max(5, 16) + 16 = 32.
  next_bell_ = std::max(now, next_bell_) + kBellInterval;
}

void ConsoleDisplay::Release() {
  // This comes first because the steps below use renderer_ and buffer_ without mutex_, relying on
  // no Tick running any more.
  StopBlinking();
  if (!console_.is_open()) return;
  FollowConsoleSize();
  buffer_.clear();
  renderer_.Release(screen(), 0, buffer_);
  console_.Write(buffer_);
  console_.SetExitSequence("");
}

}  // namespace machine::windows
