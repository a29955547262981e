#include "machine/host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "machine/host/terminal_probe.h"

namespace machine::host {
namespace {

// State the signal handlers reach; all of it is set before they are installed.
constexpr int kExitSlots = 2;
constexpr std::size_t kExitSlotSize = 128;
int g_fd = -1;
termios g_saved{};
bool g_have_saved = false;
char g_exit_seq[kExitSlots][kExitSlotSize];
volatile sig_atomic_t g_exit_len[kExitSlots] = {0, 0};
int g_wake_pipe[2] = {-1, -1};
std::atomic<bool> g_resized{false};

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

termios RawFrom(termios t) {
  t.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | IMAXBEL | ISTRIP);
  t.c_iflag |= IGNBRK;
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Async-signal-safe: hands the terminal back as it was.
void HandBack() {
  if (g_fd < 0) return;
  for (int s = 0; s < kExitSlots; ++s) WriteAll(g_fd, g_exit_seq[s], g_exit_len[s]);
  if (g_have_saved) tcsetattr(g_fd, TCSANOW, &g_saved);
}

void OnResize(int) {
  const int saved_errno = errno;
  g_resized.store(true);
  if (g_wake_pipe[1] >= 0) {
    const char b = 'w';
    (void)!::write(g_wake_pipe[1], &b, 1);
  }
  errno = saved_errno;
}

void OnFatalSignal(int sig) {
  HandBack();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void OnContinue(int);

void OnStop(int) {
  const int saved_errno = errno;
  HandBack();
  std::signal(SIGTSTP, SIG_DFL);
  std::raise(SIGTSTP);
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  std::signal(SIGTSTP, OnStop);
  if (g_fd >= 0 && g_have_saved) {
    const termios raw = RawFrom(g_saved);
    tcsetattr(g_fd, TCSANOW, &raw);
  }
  OnResize(0);  // the screen may have been drawn over: redraw it all
  errno = saved_errno;
}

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
  g_fd = fd;
  g_saved = saved;
  g_have_saved = true;
  if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
  InstallSignalHandlers();
  const termios raw = RawFrom(saved);
  tcsetattr(fd_, TCSANOW, &raw);
  return true;
}

void Terminal::InstallSignalHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = OnContinue;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = OnStop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_flags = SA_RESETHAND;
  sa.sa_handler = OnFatalSignal;
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    sigaction(sig, &sa, nullptr);
  }
}

void Terminal::Probe(int timeout_ms) {
  if (fd_ < 0) return;
  Write(kProbeQueries);
  ReadReplies(timeout_ms, features_, typed_ahead_);
}

// Reads and takes apart answers until the DA1 sentinel or the time is up;
// what is no answer lands in `typed`.
void Terminal::ReadReplies(int timeout_ms, TerminalFeatures& features, std::string& typed) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string in;
  while (!features.answered) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
    TakeProbeReplies(in, features, typed);
  }
  typed += in;
}

void Terminal::Write(std::string_view bytes) {
  if (fd_ >= 0) WriteAll(fd_, bytes.data(), bytes.size());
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
  if (g_resized.load()) return kResized;
  if (fd_ < 0) return kTimedOut;
  pollfd p[2] = {{fd_, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  const int r = ::poll(p, g_wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
  if (r <= 0) return g_resized.load() ? kResized : kTimedOut;
  int wake = kTimedOut;
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) wake |= kInput;
  if (p[1].revents & POLLIN) {
    char drain[64];
    while (::read(g_wake_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  if (g_resized.load()) wake |= kResized;
  return wake;
}

int Terminal::Read(char* buf, int size) {
  if (!typed_ahead_.empty()) {
    const int n = std::min<int>(size, static_cast<int>(typed_ahead_.size()));
    std::memcpy(buf, typed_ahead_.data(), static_cast<std::size_t>(n));
    typed_ahead_.erase(0, static_cast<std::size_t>(n));
    return n;
  }
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return 0;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL) && !(p.revents & POLLIN)) return -1;
  const ssize_t n = ::read(fd_, buf, static_cast<std::size_t>(size));
  if (n < 0) return (errno == EINTR || errno == EAGAIN) ? 0 : -1;
  if (n == 0) return -1;
  return static_cast<int>(n);
}

bool Terminal::TakeResize() { return g_resized.exchange(false); }

void Terminal::SetExitSequence(ExitSlot slot, std::string_view bytes) {
  const int s = static_cast<int>(slot);
  const std::size_t n = std::min(bytes.size(), kExitSlotSize);
  g_exit_len[s] = 0;  // never let a handler see a half-written slot
  std::memcpy(g_exit_seq[s], bytes.data(), n);
  g_exit_len[s] = static_cast<sig_atomic_t>(n);
}

void Terminal::Close() {
  if (fd_ < 0) return;
  for (int s = 0; s < kExitSlots; ++s) WriteAll(fd_, g_exit_seq[s], g_exit_len[s]);
  if (features_.answered) {
    // Let replies still on their way arrive here, not in the shell.
    Write("\x1b[c");
    TerminalFeatures drained;
    std::string discarded;
    ReadReplies(200, drained, discarded);
  }
  tcsetattr(fd_, TCSANOW, &g_saved);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                  SIGTSTP, SIGCONT, SIGWINCH}) {
    std::signal(sig, SIG_DFL);
  }
  g_fd = -1;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace machine::host
