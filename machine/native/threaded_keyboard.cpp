/*
 * Lets the main flow wait on the reader thread through counters guarded by lock_, so that nothing
 * arriving between two waits is lost.
 */
#include "machine/native/threaded_keyboard.h"

namespace machine {

void ThreadedKeyboard::AskReader(std::chrono::milliseconds bound, bool when_closed) {
  BeginReading();
  std::unique_lock<std::mutex> hold(lock_);
  if (!stopped_ && (when_closed || !closed_)) {
    // Any count at or past this ticket answers the ask, even one reached before the wait below
    // begins.
    const std::uint64_t ticket = ++reads_asked_;
    hold.unlock();
    // Called without lock_, so the reader is free to take it and answer.
    WakeReader();
    hold.lock();
    const auto answered = [&] { return reads_done_ >= ticket || stopped_; };
    if (bound.count() < 0) {
      changed_.wait(hold, answered);
    } else {
      changed_.wait_for(hold, bound, answered);
    }
  }
}

void ThreadedKeyboard::Wait(int timeout_ms) {
  BeginReading();
  std::unique_lock<std::mutex> hold(lock_);
  if (stopped_ || closed_) return;
  const auto woke = [&] { return events_ != seen_ || stopped_ || closed_; };
  if (timeout_ms < 0) {
    changed_.wait(hold, woke);
  } else {
    changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), woke);
  }
  // Events counted since the last wait end this one at once; all are then marked seen together.
  seen_ = events_;
}

bool ThreadedKeyboard::Closed() const {
  const std::lock_guard<std::mutex> hold(lock_);
  // Keys still buffered keep this false, whereas NoMoreKeys ignores them.
  return closed_ && buffered() == 0;
}

bool ThreadedKeyboard::NoMoreKeys() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return closed_ || stopped_;
}

}  // namespace machine
