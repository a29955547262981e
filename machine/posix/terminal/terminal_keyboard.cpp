#include "machine/posix/terminal/terminal_keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "machine/posix/terminal/terminal_signals.h"

namespace machine::posix {
namespace {

// Disambiguate escape codes: Esc, Alt and Ctrl keys as CSI u; text stays text.
constexpr const char* kKittyPush = "\x1b[>1u";
constexpr const char* kKittyPop = "\x1b[<u";

// The main flow's read of what is typed waits for the loop's answer, which
// every turn gives: no limit.
constexpr auto kUntilAnswered = std::chrono::milliseconds(-1);

// Ctrl+Break, and Ctrl+C, which is a break wherever the program checks for
// one: a device's wait that takes nothing is given up at either.
bool IsBreakKey(const KeyStroke& stroke) {
  return stroke.special == SpecialKey::kBreak ||
         (stroke.special == SpecialKey::kNone && stroke.key == MakeKey(0x2E, 0x03));
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(Terminal& terminal, TerminalLoop& loop)
    : terminal_(terminal), loop_(loop) {
  if (!terminal_.is_open() || !loop_.ok()) {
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
  loop_.Register(this);
}

TerminalKeyboard::~TerminalKeyboard() { loop_.Stop(); }

void TerminalKeyboard::BeginReading() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (read_asked_ || stopped_) return;
    read_asked_ = true;
  }
  loop_.Wake();
}

void TerminalKeyboard::HookChanged() {
  BeginReading();
  loop_.Wake();  // a break request that came before the hook goes to it now
}

// A key may be a break: the main flow's other waits end too.
void TerminalKeyboard::Notify() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ++events_;
  }
  changed_.notify_all();
  loop_.flow_wake().Raise();
}

std::size_t TerminalKeyboard::DeliverAll() {
  if (decoded_.empty()) return 0;
  std::size_t kept = 0;
  for (TypedKey& key : decoded_) {
    if (IsBreakKey(key.stroke)) terminal_signals::NoteBreak();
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
      // brought to the foreground again, with a continue: no hang-up.
      if (errno == EIO && ::tcgetpgrp(terminal_.fd()) != ::getpgrp()) {
        in_background_ = true;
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

bool TerminalKeyboard::ReadsTerminal() const {
  return reading_ && !terminal_gone_ && !in_background_;
}

// A break request waits for the hook: without it the break would be lost.
void TerminalKeyboard::DeliverWaitingBreak() {
  if (!interrupt_waiting_ || !reading_ || hook() == nullptr) return;
  interrupt_waiting_ = false;
  terminal_signals::NoteBreak();
  Deliver(SpecialStroke(SpecialKey::kBreak, shift::kCtrl));
  Notify();
}

void TerminalKeyboard::TakeSignals(unsigned events) {
  using namespace terminal_signals;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    reading_ = read_asked_;
  }
  if (events & kEnd) Notify();
  if (events & kInterrupt) interrupt_waiting_ = true;
  if (events & kContinue) in_background_ = false;
  DeliverWaitingBreak();
}

void TerminalKeyboard::Turn(bool readable, long long now_ms) {
  std::uint64_t asked = 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    reading_ = read_asked_;
    asked = reads_asked_;
  }
  DeliverWaitingBreak();
  // Keys typed while the terminal was probed wait in memory: the first read
  // takes them, poll cannot see them. An ask is tried even in the
  // background: the job may be in front again.
  if (reading_ && !terminal_gone_ &&
      ((readable && !in_background_) || first_read_ || asked != reads_done_)) {
    first_read_ = false;
    if (!ReadTerminal()) MarkGone();
  }
  const Clock::time_point now = Clock::now();
  decoder_.Expire(now, decoded_);
  DeliverAll();
  const int left = decoder_.TimeoutMs(now);
  loop_.Arm(TerminalLoop::kKeys, left < 0 ? -1 : now_ms + left);
  if (asked != reads_done_) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      reads_done_ = asked;
    }
    changed_.notify_all();
  }
}

void TerminalKeyboard::Ended() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
  }
  changed_.notify_all();
  loop_.flow_wake().Raise();
}

// Events stay unseen until a wait ends: one that came while the caller
// looked still ends its next wait.
void TerminalKeyboard::Poll() { BeginReading(); }

void TerminalKeyboard::TakeInTyped() { AskReader(kUntilAnswered, false); }

void TerminalKeyboard::WakeReader() { loop_.Wake(); }

}  // namespace machine::posix
