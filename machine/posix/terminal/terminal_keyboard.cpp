#include "machine/posix/terminal/terminal_keyboard.h"

#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>

#include "machine/posix/terminal/terminal_signals.h"

namespace machine::posix {
namespace {

// Disambiguate escape codes: Esc, Alt and Ctrl keys as CSI u; text stays text.
constexpr const char* kKittyPush = "\x1b[>1u";
constexpr const char* kKittyPop = "\x1b[<u";

// How long the main flow waits for the loop to read what the terminal holds.
constexpr auto kReadBound = std::chrono::milliseconds(200);
// A background process cannot read its terminal; it looks again this often.
constexpr int kBackgroundRetryMs = 200;

}  // namespace

TerminalKeyboard::TerminalKeyboard(Terminal& terminal, TerminalDisplay* display)
    : terminal_(terminal), display_(display) {
  if (!terminal_.is_open() || terminal_signals::WakeFd() < 0) {
    closed_ = stopped_ = true;
    return;
  }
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
    terminal_.SetExitSequence(Terminal::ExitSlot::kKeyboard, exit);
    terminal_.SetEnterSequence(Terminal::ExitSlot::kKeyboard, enter);
    terminal_.Write(enter);
  }
  // Signals go to the main flow; this thread runs only a crash's handler.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    closed_ = stopped_ = true;  // running() tells
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TerminalKeyboard::~TerminalKeyboard() { Stop(); }

void TerminalKeyboard::BeginReading() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (read_asked_ || stopped_) return;
    read_asked_ = true;
  }
  terminal_signals::Wake();
}

void TerminalKeyboard::HookChanged() {
  BeginReading();
  terminal_signals::Wake();  // a break request that came before the hook goes to it now
}

void TerminalKeyboard::Stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  terminal_signals::Wake();
  thread_.join();
}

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

std::string TerminalKeyboard::UnreadKeysForShell() const { return shell_keys_.Newest(buffered()); }

bool TerminalKeyboard::ReadTerminal() {
  for (;;) {
    char buf[256];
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

int TerminalKeyboard::PollTimeoutMs() const {
  long long left = decoder_.TimeoutMs(Clock::now());
  if (display_) {
    if (const long long due = display_->DueMs(); due >= 0) {
      const long long until = std::max(0LL, due - terminal_signals::NowMs());
      left = left < 0 ? until : std::min(left, until);
    }
  }
  return static_cast<int>(left);
}

void TerminalKeyboard::TakeSignals(unsigned events) {
  using namespace terminal_signals;
  if (events & kEnd) {
    AnnounceEndRequest();
    Notify();
  }
  if (events & kInterrupt) interrupt_waiting_ = true;
  // A break request waits for the hook: without it the break would be lost.
  if (interrupt_waiting_ && reading_ && hook() != nullptr) {
    interrupt_waiting_ = false;
    Deliver(SpecialStroke(SpecialKey::kBreak, shift::kCtrl));
    Notify();
  }
  if (events & kStop) {
    if (display_) {
      display_->StopAndResume();
    } else {
      StopHere();
    }
  }
  if (events & kContinue) {
    TakeModesAgain();
    if (display_) display_->Repaint();
  } else if ((events & kResize) && display_) {
    display_->Repaint();
  }
}

void TerminalKeyboard::Run() {
  terminal_signals::UnblockCrashSignals();
  for (;;) {
    const bool read_terminal = reading_ && !terminal_gone_;
    pollfd p[2] = {{terminal_signals::WakeFd(), POLLIN, 0},
                   {read_terminal ? terminal_.fd() : -1, POLLIN, 0}};
    const int r = ::poll(p, 2, PollTimeoutMs());
    if (r < 0 && errno != EINTR) break;
    // The wake is drained before the main flow's requests are read: a
    // request made meanwhile is seen now, or leaves a byte for the next poll.
    const unsigned events = (p[0].revents & POLLIN) ? terminal_signals::TakeEvents() : 0;
    bool quit = false;
    std::uint64_t asked = 0;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      quit = quit_;
      reading_ = read_asked_;
      asked = reads_asked_;
    }
    if (events != 0) TakeSignals(events);
    if (interrupt_waiting_ && reading_ && hook() != nullptr) TakeSignals(0);
    // Keys typed while the terminal was probed wait in memory: the first
    // read takes them, poll cannot see them.
    if (reading_ && !terminal_gone_ && (p[1].revents || first_read_ || asked != reads_done_)) {
      first_read_ = false;
      if (!ReadTerminal()) MarkGone();
    }
    decoder_.Expire(Clock::now(), decoded_);
    DeliverAll();
    if (display_) {
      const long long due = display_->DueMs();
      if (const long long now = terminal_signals::NowMs(); due >= 0 && now >= due) {
        display_->Tick(now);
      }
    }
    if (asked != reads_done_) {
      {
        const std::lock_guard<std::mutex> hold(lock_);
        reads_done_ = asked;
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

// Events stay unseen until a wait ends: one that came while the caller
// looked still ends its next wait.
void TerminalKeyboard::Poll() { BeginReading(); }

void TerminalKeyboard::TakeInTyped() { AskReader(kReadBound, false); }

void TerminalKeyboard::WakeReader() { terminal_signals::Wake(); }

}  // namespace machine::posix
