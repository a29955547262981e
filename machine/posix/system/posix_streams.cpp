#include "machine/posix/system/posix_streams.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "machine/posix/os/controlling_session.h"
#include "machine/posix/system/fd_write.h"

namespace machine::posix {

// A handle is the console when it is the controlling terminal itself.
bool PosixStreams::IsConsole(int fd) const {
  if (terminal_fd_ < 0 || !::isatty(fd)) return false;
  return os::ControlsThisSession(fd);
}

// A redirected output reports no failure.
void PosixStreams::WriteOut(std::string_view bytes) { WriteAll(1, bytes); }

int PosixStreams::ReadIn() {
  unsigned char byte;
  for (;;) {
    const ssize_t n = ::read(0, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// A descriptor that cannot be polled is ready: the read tells.
bool PosixStreams::InputReady(int timeout_ms) {
  pollfd p{0, POLLIN, 0};
  const int r = ::poll(&p, 1, wake_ ? 0 : timeout_ms);
  if (r != 0 || !wake_ || timeout_ms == 0) {
    if (r < 0) return errno != EINTR;
    return r > 0;
  }
  return wake_->Wait(0, timeout_ms) == FlowWake::Woke::kReady;
}

}  // namespace machine::posix
