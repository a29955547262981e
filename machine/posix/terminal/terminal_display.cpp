#include "machine/posix/terminal/terminal_display.h"

#include <chrono>
#include <thread>

#include "machine/posix/terminal/terminal_signals.h"

namespace machine::posix {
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

// How long the loop's own writes may wait for a terminal that takes no
// output: the loop must go on reading keys.
constexpr int kLoopWriteLimitMs = 100;

// The start of the blink phase after now_ms: phases keep to the clock.
long long NextPhaseMs(long long now_ms) {
  constexpr long long kPhase = ScreenRenderer::kBlinkPhaseMs;
  return (now_ms / kPhase + 1) * kPhase;
}

}  // namespace

TerminalDisplay::TerminalDisplay(Terminal& terminal)
    : terminal_(terminal), renderer_(OptionsFor(terminal.features())) {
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

void TerminalDisplay::ScheduleBlink(long long now_ms) {
  const long long due = renderer_.blinking() && !released_ ? NextPhaseMs(now_ms) : -1;
  const long long was = blink_due_ms_.exchange(due);
  if (due >= 0 && was < 0) terminal_signals::Wake();  // the loop times the blink from now on
}

void TerminalDisplay::Present() {
  if (!terminal_.is_open()) return;
  const std::lock_guard lock(mutex_);
  if (released_) return;
  FollowTerminalSize();
  shown_ = screen();
  buffer_.clear();
  renderer_.Render(shown_, buffer_);
  Send(buffer_);
  UpdateExitSequence();
  if ((blink_due_ms_.load() >= 0) != renderer_.blinking()) {
    ScheduleBlink(terminal_signals::NowMs());
  }
}

void TerminalDisplay::Bell() {
  if (!terminal_.is_open()) return;
  if (!bell_pending_.exchange(true)) terminal_signals::Wake();
}

long long TerminalDisplay::DueMs() const {
  const long long blink = blink_due_ms_.load();
  if (!bell_pending_.load()) return blink;
  return blink < 0 ? next_bell_ms_ : std::min(blink, next_bell_ms_);
}

// A paint in progress on the main flow is never waited for: what is due
// stays due, and the loop comes back for it.
void TerminalDisplay::Tick(long long now_ms) {
  const std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (released_) {
    blink_due_ms_.store(-1);
    bell_pending_.store(false);
    return;
  }
  if (bell_pending_.load() && now_ms >= next_bell_ms_) {
    bell_pending_.store(false);
    terminal_.WriteWithin("\a", kLoopWriteLimitMs);
    next_bell_ms_ = now_ms + kBellIntervalMs;
  }
  const long long blink = blink_due_ms_.load();
  if (blink >= 0 && now_ms >= blink) {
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

// Looked for again in steps: only a stop or a resize waits for it.
bool TerminalDisplay::LockWithin(std::unique_lock<std::mutex>& lock, int ms) {
  constexpr int kStepMs = 5;
  for (int waited = 0;; waited += kStepMs) {
    if (lock.try_lock()) return true;
    if (waited >= ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  }
}

void TerminalDisplay::Repaint() {
  if (!terminal_.is_open()) return;
  std::unique_lock lock(mutex_, std::defer_lock);
  if (LockWithin(lock, kLoopWriteLimitMs)) {
    RepaintHeld();
  } else {
    terminal_signals::MarkResized();  // the paint under way is followed by a whole one
  }
}

void TerminalDisplay::StopAndResume() {
  std::unique_lock lock(mutex_, std::defer_lock);
  // A paint held by a terminal that takes no output is not waited for.
  const bool held = LockWithin(lock, terminal_signals::kHandBackWriteLimitMs);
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
  blink_due_ms_.store(-1);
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
