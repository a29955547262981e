#include "machine/host/terminal/terminal_display.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace machine::host {
namespace {

RenderOptions OptionsFor(const TerminalFeatures& f) {
  RenderOptions options;
  options.truecolor = f.truecolor;
  options.synchronized_output = f.caps.synchronized_output;
  options.background_colour_erase = f.caps.background_colour_erase;
  options.blink = f.caps.blink;
  options.self_blink = f.caps.self_blink;
  options.cursor_styles = f.caps.cursor_styles;
  return options;
}

}  // namespace

TerminalDisplay::TerminalDisplay(Terminal& terminal)
    : terminal_(terminal), renderer_(OptionsFor(terminal.features())) {
  int rows = 0, cols = 0;
  terminal_.Size(rows, cols);
  if (rows > 0 && cols > 0) renderer_.SetTerminalSize(rows, cols);
  UpdateExitSequence();
  if (terminal_.is_open() && terminal.features().caps.self_blink) {
    // The thread takes no signals: their handlers run on the main flow.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    blinker_ = std::thread([this] { BlinkLoop(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
}

TerminalDisplay::~TerminalDisplay() { StopBlinking(); }

void TerminalDisplay::StopBlinking() {
  {
    const std::lock_guard lock(mutex_);
    blink_stop_ = true;
  }
  blink_wake_.notify_all();
  if (blinker_.joinable()) blinker_.join();
}

// Sleeps until cells that blink are shown, then wakes once a blink phase,
// on the phase's boundary, until none are left.
void TerminalDisplay::BlinkLoop() {
  using Clock = std::chrono::steady_clock;
  const auto phase = std::chrono::milliseconds(ScreenRenderer::kBlinkPhaseMs);
  std::unique_lock lock(mutex_);
  std::string out;
  while (!blink_stop_) {
    if (!renderer_.blinking()) {
      blink_wake_.wait(lock, [&] { return blink_stop_ || renderer_.blinking(); });
      continue;
    }
    const auto now = Clock::now().time_since_epoch();
    const auto next = Clock::time_point((now / phase + 1) * phase);
    if (blink_wake_.wait_until(lock, next, [&] { return blink_stop_; })) break;
    if (!renderer_.blinking()) continue;
    out.clear();
    renderer_.BlinkTick(out);
    Send(out);
  }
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
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    FollowTerminalSize();
    const bool was_blinking = renderer_.blinking();
    buffer_.clear();
    renderer_.Render(screen(), buffer_);
    Send(buffer_);
    UpdateExitSequence();
    wake = !was_blinking && renderer_.blinking();
  }
  if (wake) blink_wake_.notify_all();
}

// The PC's bell took a while to sound; bells come no faster here, so an
// endless run of beeping keys costs a few bytes a second, not a stream.
void TerminalDisplay::Bell() {
  if (!terminal_.is_open()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_bell_) std::this_thread::sleep_until(next_bell_);
  {
    const std::lock_guard lock(mutex_);
    Send("\a");
  }
  next_bell_ = std::max(now, next_bell_) + kBellInterval;
}

void TerminalDisplay::Release() {
  StopBlinking();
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
