#include "machine/host/posix_streams.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace machine::host {

// A handle is the console when it is the controlling terminal itself:
// tcgetsid answers only for the terminal that controls this session.
bool PosixStreams::IsConsole(int fd) const {
  if (terminal_fd_ < 0 || !::isatty(fd)) return false;
  return ::tcgetsid(fd) != -1;
}

void PosixStreams::WriteOut(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = ::write(1, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // a redirected output reports no failure
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

int PosixStreams::ReadIn() {
  unsigned char byte;
  for (;;) {
    const ssize_t n = ::read(0, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace machine::host
