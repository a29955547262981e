/*
 * Keeps what is needed to hand the terminal back in globals, where signal handlers can reach it,
 * and installs those handlers. Stop and fatal signals write the exit slots, restore the saved
 * settings and then let the default action run. Resize and continue set g_resized and write to the
 * wake pipe, so that a poll on WakeFd returns. While g_fd is -1 the handlers leave the terminal's
 * settings and output alone.
 */
#include "machine/host/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "machine/host/fd_write.h"
#include "machine/host/raw_mode.h"

namespace machine::host::terminal_signals {
namespace {

// State the handlers reach; all of it is set before they are installed.
int g_fd = -1;
termios g_saved{};
char g_exit_seq[kExitSlots][kExitSlotSize];
volatile sig_atomic_t g_exit_len[kExitSlots] = {0, 0};
int g_wake_pipe[2] = {-1, -1};
std::atomic<bool> g_resized{false};

constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV,
                                 SIGBUS, SIGFPE, SIGILL,  SIGABRT};

// Async-signal-safe: hands the terminal back as it was.
void HandBack() {
  if (g_fd < 0) return;
  WriteExitSequence(g_fd);
  tcsetattr(g_fd, TCSANOW, &g_saved);
}

void OnResize(int) {
  // The interrupted code may be about to read errno, which the write below can change.
  const int saved_errno = errno;
  g_resized.store(true);
  if (g_wake_pipe[1] >= 0) {
    // The pipe does not block: when it is full this byte is lost, but the bytes already in it
    // still wake the reader.
    const char b = 'w';
    (void)!::write(g_wake_pipe[1], &b, 1);
  }
  errno = saved_errno;
}

void OnFatalSignal(int sig) {
  HandBack();
  // A signal is blocked while its own handler runs, so the raise takes effect on return. The
  // process then ends by that very signal, which its parent can see.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void OnStop(int) {
  const int saved_errno = errno;
  HandBack();
  // With OnStop still in place the raise would only call it again. The stop comes once this
  // handler returns, and OnContinue puts OnStop back.
  std::signal(SIGTSTP, SIG_DFL);
  std::raise(SIGTSTP);
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  std::signal(SIGTSTP, OnStop);
  if (g_fd >= 0) {
    const termios raw = RawFrom(g_saved);
    tcsetattr(g_fd, TCSANOW, &raw);
  }
  OnResize(0);  // the screen may have been drawn over: redraw it all
  errno = saved_errno;
}

}  // namespace

void Install(int fd, const termios& saved) {
  g_saved = saved;
  // Set after g_saved, because HandBack takes a valid g_fd to mean that the settings are there to
  // restore.
  g_fd = fd;
  if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_flags = SA_RESETHAND;
  action.sa_handler = OnFatalSignal;
  for (int sig : kFatalSignals) sigaction(sig, &action, nullptr);
}

void Remove() {
  for (int sig : kFatalSignals) std::signal(sig, SIG_DFL);
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) std::signal(sig, SIG_DFL);
  g_fd = -1;
}

void SetExitSequence(int slot, std::string_view bytes) {
  // `slot` indexes both arrays directly, so it must be 0 or 1.
  const std::size_t n = std::min(bytes.size(), kExitSlotSize);
  g_exit_len[slot] = 0;  // never let a handler see a half-written slot
  std::memcpy(g_exit_seq[slot], bytes.data(), n);
  g_exit_len[slot] = static_cast<sig_atomic_t>(n);
}

void WriteExitSequence(int fd) {
  for (int slot = 0; slot < kExitSlots; ++slot) {
    WriteAll(fd, std::string_view(g_exit_seq[slot], static_cast<std::size_t>(g_exit_len[slot])));
  }
}

int WakeFd() { return g_wake_pipe[0]; }

void DrainWake() {
  char drain[64];
  while (g_wake_pipe[0] >= 0 && ::read(g_wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

bool Resized() { return g_resized.load(); }
// Reads and clears in one step, so a resize arriving between the two cannot be lost.
bool TakeResize() { return g_resized.exchange(false); }

}  // namespace machine::host::terminal_signals
