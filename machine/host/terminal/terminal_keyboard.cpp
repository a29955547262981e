/*
 * Reads the terminal on a thread of its own, decodes the bytes and delivers the keys, while the
 * main flow only asks and waits. Requests reach the thread as single letters through the control_
 * pipe: r to begin reading, p to poll, q to quit. Answers come back as the counters events_ and
 * polls_done_, guarded by lock_ and announced through changed_. The terminal is left unread until
 * the first Poll or Wait. Stop joins the thread, which has to happen before the pipe is closed.
 */
#include "machine/host/terminal/terminal_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "machine/host/terminal/interrupt_request.h"
#include "machine/host/terminal/terminal_signals.h"

namespace machine::host {
namespace {

// Disambiguate escape codes: Esc, Alt and Ctrl keys as CSI u; text stays text.
constexpr const char* kKittyPush = "\x1b[>1u";
constexpr const char* kKittyPop = "\x1b[<u";

// How long Poll waits for the keyboard thread at most.
constexpr auto kPollBound = std::chrono::milliseconds(200);
// A background process cannot read its terminal; it looks again this often.
constexpr int kBackgroundRetryMs = 200;

}  // namespace

TerminalKeyboard::TerminalKeyboard(Terminal& terminal) : terminal_(terminal) {
  if (!terminal_.is_open()) {
    closed_ = true;
    terminal_gone_ = true;
  } else {
    decoder_.Expect(terminal_.features(), Clock::now());
    // The keypad's transmit mode and kitty's protocol for the run; off at every end.
    const TerminalFeatures& f = terminal_.features();
    std::string enter = f.keypad_on;
    std::string exit;
    if (f.kitty_keyboard) {
      enter += kKittyPush;
      exit = kKittyPop;
    }
    exit += f.keypad_off;
    if (!enter.empty()) {
      // Registered before the write, so an end that falls between the two still switches the modes
      // off.
      terminal_.SetExitSequence(Terminal::ExitSlot::kKeyboard, exit);
      terminal_.SetEnterSequence(Terminal::ExitSlot::kKeyboard, enter);
      terminal_.Write(enter);
    }
  }
  if (::pipe2(control_, O_CLOEXEC | O_NONBLOCK) != 0) {
    control_[0] = control_[1] = -1;
    stopped_ = true;
    closed_ = true;
  }
  Start();
}

void TerminalKeyboard::BeginReading() {
  if (reading_ || stopped_) return;
  reading_ = true;
  const char r = 'r';
  (void)!::write(control_[1], &r, 1);
}

void TerminalKeyboard::Start() {
  if (started_ || stopped_) return;
  started_ = true;
  // Signals go to the main flow; this thread never runs a handler.
  sigset_t all, old;
  // A new thread inherits its creator's signal mask, so everything is blocked just for the
  // creation.
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  thread_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  terminal_.SetBeforeClose([this] { Stop(); });
}

TerminalKeyboard::~TerminalKeyboard() {
  Stop();
  for (int fd : control_) {
    if (fd >= 0) ::close(fd);
  }
}

void TerminalKeyboard::Stop() {
  if (!thread_.joinable()) return;
  const char q = 'q';
  (void)!::write(control_[1], &q, 1);
  thread_.join();
  // Only after the join is the thread no longer adding to shell_keys_, so its newest entries can
  // be matched to the keys still buffered.
  terminal_.GiveBackAtClose(shell_keys_.Newest(buffered()));
}

// Must be called without lock_ held. Counting under the lock keeps a waiter from missing the event
// between its check and its sleep.
void TerminalKeyboard::Notify() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ++events_;
  }
  changed_.notify_all();
}

std::size_t TerminalKeyboard::DeliverAll() {
  if (decoded_.empty()) return 0;
  std::size_t kept = 0;
  for (TypedKey& key : decoded_) {
    if (!Deliver(key.stroke)) continue;
    ++kept;
    shell_keys_.Buffered(std::move(key.shell_bytes));
  }
  decoded_.clear();
  Notify();
  return kept;
}

bool TerminalKeyboard::ReadTerminal() {
  for (;;) {
    char buf[256];
    // Read can return -1 at end of file, where errno is not set, so an old EIO must not linger and
    // pass for the background case.
    errno = 0;
    const int n = terminal_.Read(buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      // A stopped job continued in the background reads EIO until it is
      // brought to the foreground again: that is no hang-up.
      if (errno == EIO && ::tcgetpgrp(terminal_.fd()) != ::getpgrp()) {
        ::poll(nullptr, 0, kBackgroundRetryMs);
        return true;
      }
      decoder_.Flush(decoded_);
      DeliverAll();
      return false;
    }
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), Clock::now(), decoded_);
    DeliverAll();
  }
}

void TerminalKeyboard::MarkGone() {
  terminal_gone_ = true;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
  }
  Notify();
}

int TerminalKeyboard::PollTimeoutMs() const { return decoder_.TimeoutMs(Clock::now()); }

void TerminalKeyboard::Run() {
  for (;;) {
    pollfd p[4] = {
        {control_[0], POLLIN, 0},
        {thread_reading_ ? InterruptRequestFd() : -1, POLLIN, 0},  // held until the hook is in
        {terminal_signals::WakeFd(), POLLIN, 0},
        {terminal_gone_ || !thread_reading_ ? -1 : terminal_.fd(), POLLIN, 0}};
    const int r = ::poll(p, 4, PollTimeoutMs());
    if (r < 0 && errno != EINTR) break;
    bool quit = false;
    std::uint64_t asked = 0;
    if (p[0].revents & POLLIN) {
      char cmd[64];
      ssize_t n;
      while ((n = ::read(control_[0], cmd, sizeof cmd)) > 0) {
        if (std::find(cmd, cmd + n, 'q') != cmd + n) quit = true;
        if (std::find(cmd, cmd + n, 'r') != cmd + n) thread_reading_ = true;
      }
      const std::lock_guard<std::mutex> hold(lock_);
      // Taken after the pipe is emptied: a ticket issued later brings its own byte and wakes
      // another pass.
      asked = polls_asked_;
    }
    if (p[1].revents & POLLIN && TakeInterruptRequest()) {
      Deliver(SpecialStroke(SpecialKey::kBreak, shift::kCtrl));
      Notify();
    }
    if (p[2].revents & POLLIN) {
      terminal_signals::DrainWake();
      Notify();
    }
    // Keys typed while the terminal was probed wait in memory: the first
    // read takes them, poll cannot see them.
    if (thread_reading_ && !terminal_gone_ && (p[3].revents || asked != 0 || first_read_)) {
      first_read_ = false;
      if (!ReadTerminal()) MarkGone();
    }
    decoder_.Expire(Clock::now(), decoded_);
    DeliverAll();
    if (asked != 0) {
      {
        const std::lock_guard<std::mutex> hold(lock_);
        // Published only after the read and the delivery. If tickets 4 and 5 were both issued
        // before this pass, asked is 5 and both are answered at once.
        polls_done_ = std::max(polls_done_, asked);
      }
      changed_.notify_all();
    }
    if (quit) break;
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
  }
  changed_.notify_all();
}

// Asks the thread for one full pass and waits for it, so that keys ready now are delivered on
// return, unless kPollBound runs out first.
void TerminalKeyboard::Poll() {
  BeginReading();
  std::unique_lock<std::mutex> hold(lock_);
  if (!stopped_) {
    const std::uint64_t ticket = ++polls_asked_;
    hold.unlock();
    const char p = 'p';
    (void)!::write(control_[1], &p, 1);
    hold.lock();
    changed_.wait_for(hold, kPollBound, [&] { return polls_done_ >= ticket || stopped_; });
  }
  seen_ = events_;
}

// Events since the last Poll or Wait end it at once: with seen_ at 7 and events_ at 8 it does not
// sleep, and leaves seen_ at 8.
void TerminalKeyboard::Wait(int timeout_ms) {
  BeginReading();
  std::unique_lock<std::mutex> hold(lock_);
  if (stopped_ || closed_) return;
  const auto woke = [&] { return events_ != seen_ || stopped_ || closed_; };
  if (timeout_ms < 0) {
    changed_.wait(hold, woke);
  } else {
    changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), woke);
  }
  seen_ = events_;
}

// Keys buffered before the terminal went still count, so this turns true only when they have been
// taken.
bool TerminalKeyboard::Closed() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return closed_ && buffered() == 0;
}

// Unlike Closed, this ignores keys still buffered, and it also holds once the thread has stopped.
bool TerminalKeyboard::NoMoreKeys() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return closed_ || stopped_;
}

}  // namespace machine::host
