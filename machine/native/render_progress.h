// A render thread's progress, for a caller that waits on it: a speaker's
// Drain at the end of the program's sound. The render thread tells each
// buffer it renders, the device thread each change of the device's state;
// the caller looks again at each, never on a timer of its own. What the
// caller looks at is atomic and stored in sequential order (the default)
// before Rendered or Signal, so that a caller that has not seen it yet is
// known to be waiting and is woken.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace machine {

class RenderProgress {
 public:
  // What the caller sees when it looks.
  enum class Look {
    kRendering,     // the device is open: its buffers should come
    kDeviceComing,  // the device is opening: no buffer is due yet
    kDone,
    kGivenUp,  // nothing left to wait for
  };

  // The render thread, after each buffer.
  void Rendered() {
    buffers_.fetch_add(1);
    Signal();
  }
  // Any thread: what the caller looks at changed.
  void Signal() {
    if (waiting_.load()) {
      std::lock_guard<std::mutex> lock(mutex_);
      changed_.notify_all();
    }
  }

  // Looks until `look` says kDone (true) or kGivenUp, for at most `limit`;
  // gives up too on a device that renders nothing for `stall` while it
  // should.
  template <class Looker>
  bool Wait(Looker look, std::chrono::milliseconds limit, std::chrono::milliseconds stall);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<std::int64_t> buffers_{0};
  std::atomic<bool> waiting_{false};
};

template <class Looker>
bool RenderProgress::Wait(Looker look, std::chrono::milliseconds limit,
                          std::chrono::milliseconds stall) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_.store(true);
  const Clock::time_point deadline = Clock::now() + limit;
  std::int64_t seen = buffers_.load();
  Clock::time_point last_buffer = Clock::now();
  bool done = false;
  for (;;) {
    const Look now_seen = look();
    if (now_seen == Look::kDone) {
      done = true;
      break;
    }
    if (now_seen == Look::kGivenUp) break;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    Clock::time_point until = deadline;
    if (const std::int64_t b = buffers_.load(); b != seen) {
      seen = b;
      last_buffer = now;
    }
    if (now_seen == Look::kRendering) {
      // The device takes nothing: waiting would only hold up the end.
      if (now - last_buffer >= stall) break;
      if (last_buffer + stall < until) until = last_buffer + stall;
    }
    changed_.wait_until(lock, until);
  }
  waiting_.store(false);
  return done;
}

}  // namespace machine
