#include "machine/host/terminal/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "machine/host/terminal/interrupt_request.h"
#include "machine/host/terminal/raw_mode.h"

namespace machine::host::terminal_signals {
namespace {

struct Slot {
  char bytes[kSlotSize];
  volatile sig_atomic_t length = 0;
};

// State the handlers reach; all of it is set before they are installed.
int g_fd = -1;
termios g_saved{};
Slot g_exit[kSlots];
Slot g_enter[kSlots];
volatile sig_atomic_t g_modes_taken = 0;  // raw mode is the program's
int g_wake_pipe[2] = {-1, -1};
std::atomic<bool> g_resized{false};
std::atomic<int> g_end_request{0};

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGPROF, SIGVTALRM, SIGXCPU, SIGPWR,  SIGIO,   SIGSTKFLT};

template <typename F>
void ForEachEndingSignal(F f) {
  for (int sig : kEndingSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

void Store(Slot& slot, std::string_view bytes) {
  const std::size_t n = std::min(bytes.size(), kSlotSize);
  slot.length = 0;  // never let a handler see a half-written slot
  std::memcpy(slot.bytes, bytes.data(), n);
  slot.length = static_cast<sig_atomic_t>(n);
}

std::string_view View(const Slot& slot) {
  return {slot.bytes, static_cast<std::size_t>(slot.length)};
}

void Wake() {
  if (g_wake_pipe[1] >= 0) {
    const char b = 'w';
    (void)!::write(g_wake_pipe[1], &b, 1);
  }
}

void HandBack() {
  if (g_fd < 0) return;
  WriteExitSequence(g_fd);
  if (g_modes_taken) tcsetattr(g_fd, TCSANOW, &g_saved);
}

// Raw mode and the enter sequences again, then a full redraw.
void TakeBack() {
  if (g_fd < 0 || !g_modes_taken) return;
  const termios raw = RawFrom(g_saved);
  tcsetattr(g_fd, TCSANOW, &raw);
  const long long deadline = NowMs() + kHandBackWriteLimitMs;
  for (const Slot& slot : g_enter) WriteBounded(g_fd, View(slot), deadline);
  g_resized.store(true);
  Wake();
}

void OnResize(int) {
  const int saved_errno = errno;
  g_resized.store(true);
  Wake();
  errno = saved_errno;
}

void OnCrash(int sig) {
  HandBack();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void OnEndRequest(int sig) {
  const int saved_errno = errno;
  int none = 0;
  g_end_request.compare_exchange_strong(none, sig);
  Wake();
  errno = saved_errno;
}

void OnInterrupt(int) {
  const int saved_errno = errno;
  PostInterruptRequest();
  Wake();
  errno = saved_errno;
}

void OnStop(int);

// Stops here, inside the handler, so that the code after the stop runs
// whether the process was stopped and continued or the kernel discarded
// the stop (an orphaned process group).
void OnStop(int) {
  const int saved_errno = errno;
  HandBack();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  std::raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // the stop happens here
  sigprocmask(SIG_BLOCK, &tstp, nullptr);    // blocked again until the handler returns
  struct sigaction again {};
  sigemptyset(&again.sa_mask);
  again.sa_flags = SA_RESTART;
  again.sa_handler = OnStop;
  sigaction(SIGTSTP, &again, nullptr);
  TakeBack();
  errno = saved_errno;
}

// A continue after a stop the program did not see (SIGSTOP): the terminal
// may have been drawn over; raw mode is set again, which changes nothing
// where it still holds.
void OnContinue(int) {
  const int saved_errno = errno;
  if (g_fd >= 0 && g_modes_taken) {
    const termios raw = RawFrom(g_saved);
    tcsetattr(g_fd, TCSANOW, &raw);
  }
  g_resized.store(true);
  Wake();
  errno = saved_errno;
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  action.sa_handler = handler;
  sigaction(sig, &action, nullptr);
}

}  // namespace

long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool WriteBounded(int fd, std::string_view bytes, long long deadline_ms) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  bool done = true;
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      done = false;  // the terminal has gone
      break;
    }
    const long long left = deadline_ms - NowMs();
    if (left <= 0) {
      done = false;  // output suspended: what is left is dropped
      break;
    }
    pollfd out{fd, POLLOUT, 0};
    ::poll(&out, 1, static_cast<int>(left));
  }
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
  return done;
}

void Install(int fd, const termios& saved) {
  g_saved = saved;
  g_fd = fd;
  g_modes_taken = 1;
  if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  Handle(SIGWINCH, OnResize, SA_RESTART);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  Handle(SIGTSTP, OnStop, SA_RESTART);
  Handle(SIGINT, OnInterrupt, SA_RESTART);
  // Without SA_RESTART: a blocking call returns, so the main flow sees it.
  ForEachEndingSignal([](int sig) { Handle(sig, OnEndRequest, 0); });
  for (int sig : kCrashSignals) Handle(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
}

void Remove() {
  for (int sig : kCrashSignals) std::signal(sig, SIG_DFL);
  ForEachEndingSignal([](int sig) { std::signal(sig, SIG_DFL); });
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH, SIGINT}) std::signal(sig, SIG_DFL);
  g_fd = -1;
}

void SetExitSequence(int slot, std::string_view bytes) { Store(g_exit[slot], bytes); }
void SetEnterSequence(int slot, std::string_view bytes) { Store(g_enter[slot], bytes); }

void WriteExitSequence(int fd) {
  const long long deadline = NowMs() + kHandBackWriteLimitMs;
  for (const Slot& slot : g_exit) WriteBounded(fd, View(slot), deadline);
}

void WriteExitSlot(int fd, int slot) {
  WriteBounded(fd, View(g_exit[slot]), NowMs() + kHandBackWriteLimitMs);
  g_exit[slot].length = 0;
  g_enter[slot].length = 0;
}

void ModesGivenBack() { g_modes_taken = 0; }

int WakeFd() { return g_wake_pipe[0]; }

void DrainWake() {
  char drain[64];
  while (g_wake_pipe[0] >= 0 && ::read(g_wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

bool Resized() { return g_resized.load(); }
bool TakeResize() { return g_resized.exchange(false); }

int EndRequest() { return g_end_request.load(); }

void HandBackNow() { HandBack(); }

}  // namespace machine::host::terminal_signals
