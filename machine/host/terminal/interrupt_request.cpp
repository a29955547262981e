#include "machine/host/terminal/interrupt_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace machine::host {
namespace {

std::atomic<bool> g_requested{false};

// Made before main runs, so the handler never has to.
struct WakePipe {
  int fds[2] = {-1, -1};
  WakePipe() {
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
  }
};
WakePipe g_pipe;

}  // namespace

void PostInterruptRequest() {
  const int saved_errno = errno;
  if (!g_requested.exchange(true) && g_pipe.fds[1] >= 0) {
    const char b = 'i';
    (void)!::write(g_pipe.fds[1], &b, 1);
  }
  errno = saved_errno;
}

// Drains before it clears, so a request posted meanwhile leaves at worst a
// byte that wakes the next poll for nothing, never a request without a wake.
bool TakeInterruptRequest() {
  if (g_pipe.fds[0] >= 0) {
    char drain[16];
    while (::read(g_pipe.fds[0], drain, sizeof drain) > 0) {
    }
  }
  return g_requested.exchange(false);
}

int InterruptRequestFd() { return g_pipe.fds[0]; }

}  // namespace machine::host
