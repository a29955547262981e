// The display on the user's terminal: text memory drawn at the terminal's
// top left on its normal screen, so it stays after the program ends. Its
// timed work runs on the terminal's loop, on the loop's timers: the blink of
// cells that blink, where the terminal shows SGR 5 steady, at the PC's rate
// while any are shown; the bells, a burst sounded as one; the redraw after
// a resize, a continue or a stop.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "machine/display.h"
#include "machine/native/vt/screen_renderer.h"
#include "machine/pc/text_screen.h"
#include "machine/posix/terminal/terminal.h"
#include "machine/posix/terminal/terminal_loop.h"

namespace machine::posix {

using vt::RenderOptions;
using vt::ScreenRenderer;

class TerminalDisplay final : public Display, private TerminalLoop::Screen {
 public:
  // Bells closer together than this sound as one.
  static constexpr int kBellIntervalMs = 16;

  // Registers with the loop, which must not have started.
  TerminalDisplay(Terminal& terminal, TerminalLoop& loop);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  DisplayState Adopt() override;
  void Present() override;
  void Bell() override;
  void Release() override;

 private:
  // A lock held across a paint, which may wait on the terminal; a thread
  // that waits for it sleeps until the unlock wakes it, or its bound.
  class PaintLock {
   public:
    void lock();
    bool try_lock();
    bool try_lock_for(std::chrono::milliseconds bound);
    void unlock();

   private:
    std::mutex mutex_;
    std::condition_variable freed_;
    bool held_ = false;  // under mutex_
  };

  // The loop's side.
  void Tick(long long now_ms) override;
  void Repaint() override;
  void StopAndResume() override;

  void Send(const std::string& bytes);
  // The buffer written on the loop's flow, bounded.
  void SendFromLoop();
  void FollowTerminalSize();
  void UpdateExitSequence();
  void RepaintHeld();
  void ScheduleBlink(long long now_ms);
  // After a paint: timed work the loop found the paint's lock held for.
  void TakeUpDeferred();

  Terminal& terminal_;
  TerminalLoop& loop_;
  // The paint's lock: the renderer, what was shown, the writes of a paint
  // and the fields below it. The main flow holds it for a paint, which may
  // wait on a terminal whose output is suspended; the loop takes it at
  // once for its timed work or not at all (the work is done after the
  // paint), and waits for it, woken by the unlock, only for a repaint or a
  // stop, at most as long as a hand-back may take.
  PaintLock mutex_;
  ScreenRenderer renderer_;
  TextScreen shown_;
  bool released_ = false;
  std::string buffer_;
  std::string exit_sequence_;
  bool blink_armed_ = false;
  long long blink_due_ms_ = -1;
  long long next_bell_ms_ = 0;
  // Set by any thread, taken by the loop: atomic.
  std::atomic<bool> bell_pending_{false};
  // Set by the loop when the lock was held, taken by the main flow's paint.
  std::atomic<bool> deferred_{false};
};

}  // namespace machine::posix
