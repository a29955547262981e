#include "machine/posix/system/flow_wake.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "machine/posix/os/wake_pipe.h"

namespace machine::posix {
namespace {

using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point deadline) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, ms));
}

}  // namespace

FlowWake::~FlowWake() {
  if (const int fd = pipe_write_.exchange(-1); fd >= 0) ::close(fd);
  if (pipe_read_ >= 0) ::close(pipe_read_);
}

// The count first, then the byte: a waiter that saw the old count finds
// the byte, or the notification.
void FlowWake::Raise() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    raised_.fetch_add(1);
  }
  raised_cv_.notify_all();
  if (const int fd = pipe_write_.load(); fd >= 0) {
    const char b = 'r';
    (void)!::write(fd, &b, 1);
  }
}

bool FlowWake::TakeRaise() {
  const std::uint64_t now = raised_.load();
  if (now == seen_) return false;
  seen_ = now;
  return true;
}

FlowWake::Woke FlowWake::Wait(int fd, int timeout_ms) {
  if (fd >= 0) return WaitWithDescriptor(fd, timeout_ms);
  std::unique_lock<std::mutex> hold(lock_);
  const auto came = [&] { return raised_.load() != seen_; };
  if (timeout_ms < 0) {
    raised_cv_.wait(hold, came);
  } else if (!raised_cv_.wait_for(hold, std::chrono::milliseconds(timeout_ms), came)) {
    return Woke::kTimedOut;
  }
  TakeRaise();
  return Woke::kRaised;
}

FlowWake::Woke FlowWake::WaitWithDescriptor(int fd, int timeout_ms) {
  if (!pipe_tried_) {
    pipe_tried_ = true;
    int fds[2];
    if (os::MakeWakePipe(fds)) {
      pipe_read_ = fds[0];
      pipe_write_.store(fds[1]);
    }
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Drained before the count is read: a raise after the read leaves a byte.
    char drain[64];
    while (pipe_read_ >= 0 && ::read(pipe_read_, drain, sizeof drain) > 0) {
    }
    if (TakeRaise()) return Woke::kRaised;
    pollfd p[2] = {{fd, POLLIN, 0}, {pipe_read_, POLLIN, 0}};
    const int r = ::poll(p, 2, timeout_ms < 0 ? -1 : MsUntil(deadline));
    if (r < 0) return errno == EINTR ? Woke::kInterrupted : Woke::kReady;
    if (r == 0) return Woke::kTimedOut;
    if (p[0].revents != 0) return Woke::kReady;
    // Only the pipe: a raise, or a byte left by one already seen.
  }
}

}  // namespace machine::posix
