/*
 * Takes hold of /dev/tty, runs it raw and hands it back with its former settings. Open fills fd_
 * and saved_; a negative fd_ marks the terminal as closed for the other calls. Probe may read
 * keystrokes along with the replies, and these go to typed_ahead_, which Wait and Read look at
 * before the descriptor. Resizes come from terminal_signals, whose wake descriptor lets a sleeping
 * Wait notice them.
 */
#include "machine/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machine/host/fd_write.h"
#include "machine/host/raw_mode.h"
#include "machine/host/terminal_replies.h"
#include "machine/host/terminal_signals.h"

namespace machine::host {
namespace {

// How long the end waits for replies still on their way.
constexpr int kDrainTimeoutMs = 200;

}  // namespace

Terminal& Terminal::Get() {
  static Terminal terminal;
  return terminal;
}

bool Terminal::Open() {
  if (fd_ >= 0) return true;
  const char* colorterm = std::getenv("COLORTERM");
  features_.truecolor = colorterm && (std::strcmp(colorterm, "truecolor") == 0 ||
                                      std::strcmp(colorterm, "24bit") == 0);
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  saved_ = saved;
  // Comes before raw mode is set, so that a signal landing in between already finds the descriptor
  // and the settings to put back.
  terminal_signals::Install(fd_, saved_);
  const termios raw = RawFrom(saved);
  tcsetattr(fd_, TCSANOW, &raw);
  return true;
}

void Terminal::Probe(int timeout_ms) {
  if (fd_ < 0) return;
  Write(kProbeQueries);
  ReadReplies(fd_, timeout_ms, features_, typed_ahead_);
}

void Terminal::Write(std::string_view bytes) {
  if (fd_ >= 0) WriteAll(fd_, bytes);
}

void Terminal::Size(int& rows, int& cols) const {
  rows = cols = 0;
  winsize ws{};
  if (fd_ >= 0 && ioctl(fd_, TIOCGWINSZ, &ws) == 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
}

int Terminal::Wait(int timeout_ms) {
  if (!typed_ahead_.empty()) return kInput;
  if (terminal_signals::Resized()) return kResized;
  if (fd_ < 0) return kTimedOut;
  const int wake_fd = terminal_signals::WakeFd();
  pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int r = ::poll(p, wake_fd >= 0 ? 2 : 1, timeout_ms);
  if (r <= 0) return terminal_signals::Resized() ? kResized : kTimedOut;
  int wake = kTimedOut;
  // A hang-up counts as input, so that the caller goes on to Read and learns of it from the -1.
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) wake |= kInput;
  if (p[1].revents & POLLIN) terminal_signals::DrainWake();
  if (terminal_signals::Resized()) wake |= kResized;
  return wake;
}

int Terminal::Read(char* buf, int size) {
  if (!typed_ahead_.empty()) {
    // With 10 bytes held and a size of 4, three calls return 4, 4 and 2; only then is the
    // descriptor read.
    const int n = std::min<int>(size, static_cast<int>(typed_ahead_.size()));
    std::memcpy(buf, typed_ahead_.data(), static_cast<std::size_t>(n));
    typed_ahead_.erase(0, static_cast<std::size_t>(n));
    return n;
  }
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return 0;
  // Bytes may still be queued after a hang-up; while POLLIN is set they are read first.
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL) && !(p.revents & POLLIN)) return -1;
  const ssize_t n = ::read(fd_, buf, static_cast<std::size_t>(size));
  if (n < 0) return (errno == EINTR || errno == EAGAIN) ? 0 : -1;
  if (n == 0) return -1;
  return static_cast<int>(n);
}

bool Terminal::TakeResize() { return terminal_signals::TakeResize(); }

void Terminal::SetExitSequence(ExitSlot slot, std::string_view bytes) {
  terminal_signals::SetExitSequence(static_cast<int>(slot), bytes);
}

// The reader stops first, or it would compete for the replies drained below. The old settings
// return only after that drain, and the handlers go only once the settings are back, so a signal
// on the way still finds them in place.
void Terminal::Close() {
  if (before_close_) before_close_();
  if (fd_ < 0) return;
  terminal_signals::WriteExitSequence(fd_);
  if (features_.answered) {
    // Let replies still on their way arrive here, not in the shell.
    Write("\x1b[c");
    TerminalFeatures drained;
    std::string discarded;
    ReadReplies(fd_, kDrainTimeoutMs, drained, discarded);
  }
  tcsetattr(fd_, TCSANOW, &saved_);
  terminal_signals::Remove();
  ::close(fd_);
  fd_ = -1;
}

}  // namespace machine::host
