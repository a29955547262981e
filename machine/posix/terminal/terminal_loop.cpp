#include "machine/posix/terminal/terminal_loop.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>

#include "machine/posix/os/wake_pipe.h"
#include "machine/posix/terminal/terminal_signals.h"

namespace machine::posix {

TerminalLoop::TerminalLoop(Terminal& terminal) : terminal_(terminal) {
  for (auto& due : due_ms_) due.store(-1);
  if (!os::MakeWakePipe(wake_)) {
    wake_[0] = wake_[1] = -1;
    return;
  }
  terminal_signals::SetWakeFd(wake_[1]);
}

TerminalLoop::~TerminalLoop() {
  Stop();
  // The handlers may outlive the loop: they find no wake.
  terminal_signals::SetWakeFd(-1);
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool TerminalLoop::Start() {
  if (running() || !ok() || !terminal_.is_open()) return false;
  // Signals go to the main flow; this thread runs only a crash's handler.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!running() && keys_) keys_->Ended();  // no key will come
  return running();
}

void TerminalLoop::Stop() {
  if (!thread_.joinable()) return;
  quit_.store(true);
  Wake();
  thread_.join();
}

void TerminalLoop::Wake() {
  if (wake_[1] >= 0) {
    const char b = 'w';
    (void)!::write(wake_[1], &b, 1);
  }
}

void TerminalLoop::Arm(Timer timer, long long due_ms) {
  const long long was = due_ms_[timer].exchange(due_ms);
  // The loop's own thread sees its timers at the end of its turn: no wake.
  if (due_ms >= 0 && (was < 0 || due_ms < was) &&
      loop_thread_.load() != std::this_thread::get_id()) {
    Wake();
  }
}

int TerminalLoop::TimeoutMs(long long now_ms) const {
  long long first = -1;
  for (const auto& due : due_ms_) {
    const long long at = due.load();
    if (at >= 0 && (first < 0 || at < first)) first = at;
  }
  return first < 0 ? -1 : static_cast<int>(std::max(0LL, first - now_ms));
}

void TerminalLoop::TakeSignals(unsigned events) {
  using namespace terminal_signals;
  if (keys_) keys_->TakeSignals(events);
  if (events & kEnd) flow_wake_.Raise();
  if (events & kStop) {
    if (screen_) {
      screen_->StopAndResume();
    } else {
      StopHere();
    }
  }
  if (events & kContinue) {
    TakeModesAgain();
    if (screen_) screen_->Repaint();
  } else if ((events & kResize) && screen_) {
    screen_->Repaint();
  }
}

void TerminalLoop::RunDueTimers(long long now_ms) {
  bool screen_due = false;
  for (Timer timer : {kBlink, kBell}) {
    long long at = due_ms_[timer].load();
    // Taken only as it was seen: an owner's new time stays armed.
    if (at >= 0 && at <= now_ms && due_ms_[timer].compare_exchange_strong(at, -1)) {
      screen_due = true;
    }
  }
  if (screen_due && screen_) screen_->Tick(now_ms);
}

void TerminalLoop::Run() {
  loop_thread_.store(std::this_thread::get_id());
  terminal_signals::UnblockCrashSignals();
  for (;;) {
    const bool read_terminal = keys_ && keys_->ReadsTerminal();
    pollfd p[2] = {{wake_[0], POLLIN, 0}, {read_terminal ? terminal_.fd() : -1, POLLIN, 0}};
    const int r = ::poll(p, 2, TimeoutMs(terminal_signals::NowMs()));
    if (r < 0 && errno != EINTR) break;
    // The wake is drained before anything asked of the loop is read: what
    // is asked meanwhile is seen now, or leaves a byte for the next poll.
    unsigned events = 0;
    if (p[0].revents & POLLIN) {
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
      events = terminal_signals::TakeEvents();
    }
    const bool quit = quit_.load();
    if (events != 0) TakeSignals(events);
    const long long now = terminal_signals::NowMs();
    if (keys_) keys_->Turn(p[1].revents != 0, now);
    RunDueTimers(terminal_signals::NowMs());
    if (quit) break;
  }
  if (keys_) keys_->Ended();
}

}  // namespace machine::posix
