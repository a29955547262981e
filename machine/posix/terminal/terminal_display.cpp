#include "machine/posix/terminal/terminal_display.h"

#include <chrono>

#include "machine/posix/terminal/terminal_signals.h"

namespace machine::posix {
namespace {

RenderOptions OptionsFor(const TerminalFeatures& f) {
  RenderOptions options;
  options.truecolor = f.truecolor;
  options.eight_colours = f.caps.eight_colours;
  options.end_on_default_background = f.caps.cursor_on_default_background;
  options.synchronized_output = f.caps.synchronized_output;
  options.background_colour_erase = f.caps.background_colour_erase;
  options.blink = f.caps.blink;
  options.self_blink = f.caps.self_blink;
  options.cursor_styles = f.caps.cursor_styles;
  return options;
}

// How long the loop's own writes may wait for a terminal that takes no
// output: the loop must go on reading keys.
constexpr int kLoopWriteLimitMs = 100;

// The start of the blink phase after now_ms: phases keep to the clock.
long long NextPhaseMs(long long now_ms) {
  constexpr long long kPhase = ScreenRenderer::kBlinkPhaseMs;
  return (now_ms / kPhase + 1) * kPhase;
}

}  // namespace

void TerminalDisplay::PaintLock::lock() {
  std::unique_lock<std::mutex> hold(mutex_);
  freed_.wait(hold, [&] { return !held_; });
  held_ = true;
}

bool TerminalDisplay::PaintLock::try_lock() {
  const std::lock_guard<std::mutex> hold(mutex_);
  if (held_) return false;
  held_ = true;
  return true;
}

bool TerminalDisplay::PaintLock::try_lock_for(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (!freed_.wait_for(hold, bound, [&] { return !held_; })) return false;
  held_ = true;
  return true;
}

void TerminalDisplay::PaintLock::unlock() {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    held_ = false;
  }
  freed_.notify_all();
}

TerminalDisplay::TerminalDisplay(Terminal& terminal, TerminalLoop& loop)
    : terminal_(terminal), loop_(loop), renderer_(OptionsFor(terminal.features())) {
  int rows = 0, cols = 0;
  terminal_.Size(rows, cols);
  if (rows > 0 && cols > 0) renderer_.SetTerminalSize(rows, cols);
  UpdateExitSequence();
  loop_.Register(this);
}

TerminalDisplay::~TerminalDisplay() { loop_.Stop(); }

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

// Under the paint's lock.
void TerminalDisplay::ScheduleBlink(long long now_ms) {
  blink_armed_ = renderer_.blinking() && !released_;
  blink_due_ms_ = blink_armed_ ? NextPhaseMs(now_ms) : -1;
  loop_.Arm(TerminalLoop::kBlink, blink_due_ms_);
}

void TerminalDisplay::Present() {
  if (!terminal_.is_open()) return;
  {
    const std::lock_guard lock(mutex_);
    if (released_) return;
    FollowTerminalSize();
    shown_ = screen();
    buffer_.clear();
    renderer_.Render(shown_, buffer_);
    Send(buffer_);
    UpdateExitSequence();
    if (blink_armed_ != renderer_.blinking()) ScheduleBlink(terminal_signals::NowMs());
  }
  TakeUpDeferred();
}

void TerminalDisplay::Bell() {
  if (!terminal_.is_open()) return;
  if (!bell_pending_.exchange(true)) loop_.Arm(TerminalLoop::kBell, terminal_signals::NowMs());
}

// The loop's timer fired while a paint held the lock: fired again now.
void TerminalDisplay::TakeUpDeferred() {
  if (!deferred_.exchange(false)) return;
  const long long now = terminal_signals::NowMs();
  loop_.Arm(TerminalLoop::kBlink, now);
  loop_.Arm(TerminalLoop::kBell, now);
}

// A paint in progress on the main flow is never waited for: the paint
// hands the work back to the loop when it ends.
void TerminalDisplay::Tick(long long now_ms) {
  const std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    deferred_.store(true);
    return;
  }
  if (released_) {
    bell_pending_.store(false);
    return;
  }
  if (bell_pending_.load()) {
    if (now_ms >= next_bell_ms_) {
      bell_pending_.store(false);
      terminal_.WriteWithin("\a", kLoopWriteLimitMs);
      next_bell_ms_ = now_ms + kBellIntervalMs;
    } else {
      loop_.Arm(TerminalLoop::kBell, next_bell_ms_);
    }
  }
  if (blink_armed_ && now_ms >= blink_due_ms_) {
    if (renderer_.blinking()) {
      buffer_.clear();
      renderer_.BlinkTick(buffer_);
      SendFromLoop();
    }
    ScheduleBlink(now_ms);
  }
}

void TerminalDisplay::SendFromLoop() {
  if (buffer_.empty() || terminal_.WriteWithin(buffer_, kLoopWriteLimitMs)) return;
  terminal_signals::MarkResized();  // what the terminal shows is not known: the next paint draws it
                                    // all
}

void TerminalDisplay::RepaintHeld() {
  if (released_) return;
  terminal_signals::MarkResized();  // the size may have changed meanwhile
  FollowTerminalSize();
  renderer_.Invalidate();
  buffer_.clear();
  renderer_.Render(shown_, buffer_);
  SendFromLoop();
}

void TerminalDisplay::Repaint() {
  if (!terminal_.is_open()) return;
  std::unique_lock lock(mutex_, std::chrono::milliseconds(kLoopWriteLimitMs));
  if (lock.owns_lock()) {
    RepaintHeld();
  } else {
    terminal_signals::MarkResized();  // the paint under way is followed by a whole one
  }
}

void TerminalDisplay::StopAndResume() {
  // A paint held by a terminal that takes no output is not waited for.
  std::unique_lock lock(mutex_, std::chrono::milliseconds(terminal_signals::kHandBackWriteLimitMs));
  const bool held = lock.owns_lock();
  terminal_signals::StopHere();
  if (held) {
    RepaintHeld();
  } else {
    terminal_signals::MarkResized();  // the next paint draws it all
  }
}

void TerminalDisplay::Release() {
  if (!terminal_.is_open()) return;
  const std::lock_guard lock(mutex_);
  released_ = true;
  blink_armed_ = false;
  loop_.Arm(TerminalLoop::kBlink, -1);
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

}  // namespace machine::posix
