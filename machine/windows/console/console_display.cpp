/*
 * Draws text memory to the console through the VT renderer and runs a second thread that toggles
 * blinking cells. Both threads use the renderer, so painting and blink ticks take mutex_ and write
 * their output while holding it. Each paint also refreshes the sequence the console sends at its
 * end. Release stops the blink thread before it draws for the last time.
 */
#include "machine/windows/console/console_display.h"

#include <algorithm>
#include <cstdlib>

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

}  // namespace

ConsoleDisplay::ConsoleDisplay(Console& console) : console_(console), renderer_(ConsoleOptions()) {
  int rows = 0, cols = 0;
  if (console_.Size(rows, cols)) renderer_.SetTerminalSize(rows, cols);
  UpdateExitSequence();
  // Started last, because the thread uses the renderer as soon as it runs.
  if (console_.is_open()) blinker_ = std::thread([this] { BlinkLoop(); });
}

ConsoleDisplay::~ConsoleDisplay() { StopBlinking(); }

void ConsoleDisplay::StopBlinking() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex so that the blink thread cannot miss it between testing its condition
    // and going to sleep.
    blink_stop_ = true;
  }
  blink_wake_.notify_all();
  if (blinker_.joinable()) blinker_.join();
}

void ConsoleDisplay::BlinkLoop() {
  using Clock = std::chrono::steady_clock;
  const auto phase = std::chrono::milliseconds(vt::ScreenRenderer::kBlinkPhaseMs);
  std::unique_lock lock(mutex_);
  std::string out;
  while (!blink_stop_) {
    if (!renderer_.blinking()) {
      blink_wake_.wait(lock, [&] { return blink_stop_ || renderer_.blinking(); });
      continue;
    }
    const auto now = Clock::now().time_since_epoch();
    // Rounds up to the next whole phase of the clock, so ticks do not drift with the time drawing
    // takes. With a 500 ms phase, a time of 1230 ms waits until 1500 ms.
    const auto next = Clock::time_point((now / phase + 1) * phase);
    if (blink_wake_.wait_until(lock, next, [&] { return blink_stop_; })) break;
    // The wait gave up the mutex, so a paint may have removed the last blinking cell meanwhile.
    if (!renderer_.blinking()) continue;
    out.clear();
    renderer_.BlinkTick(out);
    console_.Write(out);
  }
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
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    FollowConsoleSize();
    const bool was_blinking = renderer_.blinking();
    buffer_.clear();
    renderer_.Render(screen(), buffer_);
    console_.Write(buffer_);
    UpdateExitSequence();
    // The blink thread sleeps without a timeout only while nothing blinks, so only the step from
    // none to some has to wake it.
    wake = !was_blinking && renderer_.blinking();
  }
  if (wake) blink_wake_.notify_all();
}

void ConsoleDisplay::Bell() {
  if (!console_.is_open()) return;
  const auto now = std::chrono::steady_clock::now();
  // Sleeps before taking the mutex, so blinking goes on meanwhile. A bell asked for 10 ms early
  // waits those 10 ms, and the next one is due 16 ms after that.
  if (now < next_bell_) std::this_thread::sleep_until(next_bell_);
  {
    const std::lock_guard lock(mutex_);
    console_.Write("\a");
  }
  next_bell_ = std::max(now, next_bell_) + kBellInterval;
}

void ConsoleDisplay::Release() {
  // Must come first: the code below uses the renderer and buffer_ without the mutex.
  StopBlinking();
  if (!console_.is_open()) return;
  FollowConsoleSize();
  buffer_.clear();
  renderer_.Release(screen(), 0, buffer_);
  console_.Write(buffer_);
  console_.SetExitSequence("");
}

}  // namespace machine::windows
