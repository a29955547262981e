#include "machine/posix/terminal/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "machine/posix/os/ending_signals.h"
#include "machine/posix/terminal/raw_mode.h"

namespace machine::posix::terminal_signals {
namespace {

// Written by the main flow (the terminal's owners); the length is zeroed
// before the bytes change, so a handler sees a whole slot or none.
struct Slot {
  char bytes[kSlotSize];
  volatile sig_atomic_t length = 0;
};

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU, SIGIO};
constexpr int kLoopSignals[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGINT};

// What the handlers reach. Namespace scope: a handler has nothing else to
// reach it through.
//
// The terminal handed back: set by Install, cleared by Remove (the main
// flow), read by the crash handler and the loop's stop: atomic.
std::atomic<int> g_fd{-1};
// Its settings from before raw mode: written by Install before any handler
// is, then only read.
termios g_saved{};
// The exit and enter sequences: written by the main flow, slot by slot.
Slot g_exit[kSlots];
Slot g_enter[kSlots];
// Raw mode is the program's: set by Install, cleared when the modes are
// given back (the main flow), read by the handlers and the loop's stop.
volatile sig_atomic_t g_modes_taken = 0;
// The loop's wake: set by the loop before Install, written to by handlers.
std::atomic<int> g_wake_fd{-1};
// Bits of Event: or-ed in by the handlers, taken by the loop.
std::atomic<unsigned> g_events{0};
// A resize not yet followed: set by SIGWINCH's handler and by the display,
// taken by the display.
std::atomic<bool> g_resized{false};
// The first request to end: set by its handler, read by every thread.
std::atomic<int> g_end_request{0};
// The socket a request to end shuts down: set by the main flow, read by the
// handler.
std::atomic<int> g_cut_at_end{-1};
std::atomic<bool> g_break_came{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

template <typename F>
void ForEachEndingSignal(F f) {
  for (int sig : kEndingSignals) f(sig);
  for (int sig : os::SystemEndingSignals()) f(sig);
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

// A byte to the loop's wake. Async-signal-safe.
void Wake() {
  if (const int fd = g_wake_fd.load(); fd >= 0) {
    const char b = 'w';
    (void)!::write(fd, &b, 1);
  }
}

void Post(unsigned event) {
  g_events.fetch_or(event);
  Wake();
}

void HandBack() {
  const int fd = g_fd.load();
  if (fd < 0) return;
  WriteExitSequence(fd);
  if (g_modes_taken) tcsetattr(fd, TCSANOW, &g_saved);
}

void OnLoopSignal(int sig) {
  const int saved_errno = errno;
  switch (sig) {
    case SIGWINCH:
      g_resized.store(true);
      Post(kResize);
      break;
    case SIGCONT: Post(kContinue); break;
    case SIGTSTP: Post(kStop); break;
    case SIGINT: Post(kInterrupt); break;
    default: break;
  }
  errno = saved_errno;
}

void OnEndRequest(int sig) {
  const int saved_errno = errno;
  int none = 0;
  g_end_request.compare_exchange_strong(none, sig);
  if (const int socket = g_cut_at_end.load(); socket >= 0) ::shutdown(socket, SHUT_RDWR);
  Post(kEnd);
  errno = saved_errno;
}

// Sent by another process (kill, sigqueue, tgkill): not a fault of the
// program's own. abort() and raise() send from the program's own pid.
bool SentFromOutside(const siginfo_t* info) {
  if (!info) return false;
  const bool user =
      info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL;
  return user && info->si_pid != ::getpid();
}

void OnCrash(int sig, siginfo_t* info, void*) {
  if (SentFromOutside(info)) {
    OnEndRequest(sig);
    return;
  }
  HandBack();
  RaiseUncaught(sig);
}

// Takes the signal unless the caller left it ignored.
void Handle(CallerDispositions& caller, int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  action.sa_handler = handler;
  sigaction(sig, nullptr, &caller.of[sig]);
  if (caller.of[sig].sa_handler == SIG_IGN) return;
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

void SetWakeFd(int fd) { g_wake_fd.store(fd); }
bool HasWake() { return g_wake_fd.load() >= 0; }

void Install(CallerDispositions& caller, int fd, const termios& saved) {
  g_saved = saved;
  g_fd.store(fd);
  g_modes_taken = 1;
  caller.installed = true;
  for (int sig : kLoopSignals) Handle(caller, sig, OnLoopSignal, SA_RESTART);
  // Without SA_RESTART: a blocking call returns, so the main flow sees it.
  ForEachEndingSignal([&](int sig) { Handle(caller, sig, OnEndRequest, 0); });
  for (int sig : kCrashSignals) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    action.sa_sigaction = OnCrash;
    sigaction(sig, nullptr, &caller.of[sig]);
    if (caller.of[sig].sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
  }
}

// The handlers go before the terminal does: a crash meanwhile still finds it.
void Remove(CallerDispositions& caller) {
  if (!caller.installed) return;
  caller.installed = false;
  const auto restore = [&](int sig) { sigaction(sig, &caller.of[sig], nullptr); };
  for (int sig : kCrashSignals) restore(sig);
  ForEachEndingSignal(restore);
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) restore(sig);
  std::signal(SIGINT, SIG_IGN);
  g_fd.store(-1);
}

void SetExitSequence(int slot, std::string_view bytes) { Store(g_exit[slot], bytes); }
void SetEnterSequence(int slot, std::string_view bytes) { Store(g_enter[slot], bytes); }

void WriteExitSequence(int fd, long long deadline_ms) {
  if (deadline_ms < 0) deadline_ms = NowMs() + kHandBackWriteLimitMs;
  for (const Slot& slot : g_exit) WriteBounded(fd, View(slot), deadline_ms);
}

void WriteExitSlot(int fd, int slot, long long deadline_ms) {
  if (deadline_ms < 0) deadline_ms = NowMs() + kHandBackWriteLimitMs;
  WriteBounded(fd, View(g_exit[slot]), deadline_ms);
  g_exit[slot].length = 0;
  g_enter[slot].length = 0;
}

void ModesGivenBack() { g_modes_taken = 0; }

unsigned TakeEvents() { return g_events.exchange(0); }

void RaiseUncaught(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);
}

void UnblockCrashSignals() {
  sigset_t crash;
  sigemptyset(&crash);
  for (int sig : kCrashSignals) sigaddset(&crash, sig);
  pthread_sigmask(SIG_UNBLOCK, &crash, nullptr);
}

void StopHere() {
  HandBack();
  // The stop is sent to this thread, which blocks every signal, and taken
  // when SIGTSTP is let through: the code after it runs whether the process
  // was stopped and continued or the kernel discarded the stop (an
  // orphaned process group).
  struct sigaction stop {
  }, handler{};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, &handler);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_kill(pthread_self(), SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);  // the stop happens here
  pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &handler, nullptr);
  const int fd = g_fd.load();
  if (fd < 0 || !g_modes_taken) return;
  const termios raw = RawFrom(g_saved);
  tcsetattr(fd, TCSANOW, &raw);
  const long long deadline = NowMs() + kHandBackWriteLimitMs;
  for (const Slot& slot : g_enter) WriteBounded(fd, View(slot), deadline);
}

void TakeModesAgain() {
  const int fd = g_fd.load();
  if (fd < 0 || !g_modes_taken) return;
  const termios raw = RawFrom(g_saved);
  tcsetattr(fd, TCSANOW, &raw);
}

bool TakeResize() { return g_resized.exchange(false); }
void MarkResized() { g_resized.store(true); }

int EndRequest() { return g_end_request.load(); }

void CutAtEndRequest(int socket) {
  g_cut_at_end.store(socket);
  if (socket >= 0 && (EndRequest() != 0 || BreakCame())) ::shutdown(socket, SHUT_RDWR);
}

void NoteBreak() {
  g_break_came.store(true);
  if (const int socket = g_cut_at_end.load(); socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

bool BreakCame() { return g_break_came.load(); }

}  // namespace machine::posix::terminal_signals
