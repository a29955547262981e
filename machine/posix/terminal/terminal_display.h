// The display on the user's terminal: text memory drawn at the terminal's
// top left on its normal screen, so it stays after the program ends. The
// terminal's loop runs its timed work: the blink of cells that blink, where
// the terminal shows SGR 5 steady, at the PC's rate while any are shown;
// the bells, a burst sounded as one; the redraw after a resize or a stop.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "machine/display.h"
#include "machine/native/vt/screen_renderer.h"
#include "machine/pc/text_screen.h"
#include "machine/posix/terminal/terminal.h"

namespace machine::posix {

using vt::RenderOptions;
using vt::ScreenRenderer;

class TerminalDisplay final : public Display {
 public:
  // Bells closer together than this sound as one.
  static constexpr int kBellIntervalMs = 16;

  explicit TerminalDisplay(Terminal& terminal);
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  DisplayState Adopt() override;
  void Present() override;
  void Bell() override;
  void Release() override;

  // The loop's side. When the next timed work is due (CLOCK_MONOTONIC ms),
  // -1 when none waits; Tick does what is due by now_ms.
  long long DueMs() const;
  void Tick(long long now_ms);
  // What was last shown, drawn again whole at the terminal's size now.
  void Repaint();
  // The hand-back for a stop, the stop, and the terminal taken again and
  // drawn, all under the paint's lock.
  void StopAndResume();

 private:
  void Send(const std::string& bytes);
  // The buffer written on the loop's flow, bounded.
  void SendFromLoop();
  void FollowTerminalSize();
  void UpdateExitSequence();
  void RepaintHeld();
  void ScheduleBlink(long long now_ms);
  // Takes the paint's lock within ms; false when a paint holds it longer.
  bool LockWithin(std::unique_lock<std::mutex>& lock, int ms);

  Terminal& terminal_;
  // The renderer, what was shown and the writes of a paint. The loop waits
  // for it only for a stop, and at most as long as a hand-back may take.
  std::mutex mutex_;
  ScreenRenderer renderer_;
  TextScreen shown_;
  bool released_ = false;
  std::string buffer_;
  std::string exit_sequence_;
  std::atomic<long long> blink_due_ms_{-1};
  std::atomic<bool> bell_pending_{false};
  long long next_bell_ms_ = 0;  // the loop's own
};

}  // namespace machine::posix
