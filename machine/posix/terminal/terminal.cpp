#include "machine/posix/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machine/posix/terminal/key_decoder.h"
#include "machine/posix/terminal/raw_mode.h"
#include "machine/posix/terminal/terminal_probe.h"
#include "machine/posix/terminal/terminal_replies.h"
#include "machine/posix/terminal/terminal_signals.h"

namespace machine::posix {
namespace {

// How long all the end's writes together may wait for a terminal that does
// not take them (output suspended).
constexpr int kEndWriteLimitMs = 300;

std::string_view EnvOr(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : fallback;
}

// Bytes the cooked terminal translated on input, back to the keys typed.
void UndoInputTranslation(const termios& cooked, std::string& bytes) {
  const bool icrnl = (cooked.c_iflag & ICRNL) != 0;
  const bool inlcr = (cooked.c_iflag & INLCR) != 0;
  for (char& c : bytes) {
    if (c == '\n' && icrnl) {
      c = '\r';
    } else if (c == '\r' && inlcr) {
      c = '\n';
    }
  }
}

}  // namespace

Terminal& Terminal::Get() {
  static Terminal terminal;
  return terminal;
}

Terminal::Opened Terminal::Open() { return opened_ = OpenTty(); }

Terminal::Opened Terminal::OpenTty() {
  if (fd_ >= 0) return Opened::kOpen;
  // Non-blocking: a write never waits past what Write allows (the open
  // file is the program's own, not shared with the shell).
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return errno == EMFILE || errno == ENFILE ? Opened::kNoRoom : Opened::kNoTerminal;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return Opened::kNoTerminal;
  }
  if (!terminal_signals::HasWake()) {  // the loop's, made before
    ::close(fd);
    return Opened::kNoRoom;
  }
  fd_ = fd;
  saved_ = saved;
  terminal_signals::Install(caller_, fd_, saved_);
  const termios raw = RawFrom(saved);
  tcsetattr(fd_, TCSANOW, &raw);
  TakeKeysWaiting();
  return Opened::kOpen;
}

void Terminal::TakeKeysWaiting() {
  int waiting = 0;
  if (ioctl(fd_, FIONREAD, &waiting) != 0 || waiting <= 0) return;
  std::string keys(static_cast<std::size_t>(waiting), '\0');
  const ssize_t n = ::read(fd_, keys.data(), keys.size());
  if (n <= 0) return;
  keys.resize(static_cast<std::size_t>(n));
  UndoInputTranslation(saved_, keys);
  typed_ahead_ += keys;
}

void Terminal::Probe(int timeout_ms) {
  const std::string_view term = EnvOr("TERM", "");
  // A terminal that takes no output within the limit is asked nothing more.
  if (fd_ >= 0) {
    probe_timeout_ms_ = timeout_ms;
    if (WriteWithin(FirstQueries(term), timeout_ms)) {
      ++sentinels_sent_;
      ReadReplies(fd_, timeout_ms, sentinels_sent_, false, features_, typed_ahead_);
    }
    const std::string_view more = FollowUpQueries(features_, term);
    if (!more.empty() && features_.sentinels == sentinels_sent_ && WriteWithin(more, timeout_ms)) {
      ++sentinels_sent_;
      ReadReplies(fd_, timeout_ms, sentinels_sent_, false, features_, typed_ahead_);
    }
  }
  ResolveFeatures(features_,
                  TerminalEnvironment{term, std::getenv("COLORTERM"), std::getenv("NO_COLOR"),
                                      std::getenv("TARNWICK_TERMINAL_FEATURES")});
  if (fd_ >= 0 && features_.answered && features_.caps.cursor_style_report &&
      WriteWithin(kCursorStyleQueries, timeout_ms)) {
    ++sentinels_sent_;
    ReadReplies(fd_, timeout_ms, sentinels_sent_, false, features_, typed_ahead_);
  }
}

void Terminal::Write(std::string_view bytes) {
  if (fd_ < 0) return;
  // While the run goes on, a suspended output is waited for in slices, with
  // a look at the requests to end between them.
  constexpr int kSliceMs = 50;
  for (;;) {
    if (end_budget_ms_ < 0 && terminal_signals::EndRequest() != 0) EndWrites();
    if (end_budget_ms_ >= 0) {
      WithinEndBudget(
          [&](long long deadline) { terminal_signals::WriteBounded(fd_, bytes, deadline); });
      return;
    }
    const long long slice_end = terminal_signals::NowMs() + kSliceMs;
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
      const ssize_t w = ::write(fd_, p, n);
      if (w > 0) {
        p += w;
        n -= static_cast<std::size_t>(w);
      } else if (w < 0 && errno == EINTR) {
        continue;
      } else if (w < 0 && errno == EAGAIN) {
        break;
      } else {
        return;  // the terminal has gone
      }
    }
    if (n == 0) return;
    bytes = std::string_view(p, n);
    pollfd out{fd_, POLLOUT, 0};
    const long long left = slice_end - terminal_signals::NowMs();
    if (left > 0) ::poll(&out, 1, static_cast<int>(left));
  }
}

bool Terminal::WriteWithin(std::string_view bytes, int ms) {
  if (fd_ < 0) return false;
  return terminal_signals::WriteBounded(fd_, bytes, terminal_signals::NowMs() + ms);
}

void Terminal::EndWrites() {
  if (end_budget_ms_ < 0) end_budget_ms_ = kEndWriteLimitMs;
}

template <typename Wait>
void Terminal::WithinEndBudget(Wait&& wait) {
  const long long start = terminal_signals::NowMs();
  wait(start + end_budget_ms_);
  end_budget_ms_ = std::max(0LL, end_budget_ms_ - (terminal_signals::NowMs() - start));
}

void Terminal::Size(int& rows, int& cols) const {
  rows = cols = 0;
  winsize ws{};
  if (fd_ >= 0 && ioctl(fd_, TIOCGWINSZ, &ws) == 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
}

int Terminal::Read(char* buf, int size) {
  if (!typed_ahead_.empty()) {
    const int n = std::min<int>(size, static_cast<int>(typed_ahead_.size()));
    std::memcpy(buf, typed_ahead_.data(), static_cast<std::size_t>(n));
    typed_ahead_.erase(0, static_cast<std::size_t>(n));
    features_.sentinels += late_sentinels_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    return n;
  }
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return 0;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL) && !(p.revents & POLLIN)) return -1;
  const ssize_t n = ::read(fd_, buf, static_cast<std::size_t>(size));
  if (n < 0) return (errno == EINTR || errno == EAGAIN) ? 0 : -1;
  if (n == 0) return -1;
  features_.sentinels += late_sentinels_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  return static_cast<int>(n);
}

bool Terminal::TakeResize() { return terminal_signals::TakeResize(); }

void Terminal::SetExitSequence(ExitSlot slot, std::string_view bytes) {
  terminal_signals::SetExitSequence(static_cast<int>(slot), bytes);
}

void Terminal::SetEnterSequence(ExitSlot slot, std::string_view bytes) {
  terminal_signals::SetEnterSequence(static_cast<int>(slot), bytes);
}

void Terminal::GiveBackSlot(ExitSlot slot) {
  if (fd_ < 0) return;
  EndWrites();
  WithinEndBudget([&](long long deadline) {
    terminal_signals::WriteExitSlot(fd_, static_cast<int>(slot), deadline);
  });
}

void Terminal::GiveBackModes(std::string_view keys_for_shell, std::string_view cut_input) {
  if (fd_ < 0 || modes_given_back_) return;
  EndWrites();
  std::string keep = std::string(keys_for_shell) + ShellBytesOf(typed_ahead_, features_);
  if (!cut_input.empty()) {
    WithinEndBudget([&](long long deadline) {
      const long long left = std::max(0LL, deadline - terminal_signals::NowMs());
      keep += ReadCutToItsEnd(fd_, cut_input, static_cast<int>(left), features_);
    });
  }
  if (features_.sentinels < sentinels_sent_) {
    // Answers still on their way arrive here, not in the shell.
    WithinEndBudget([&](long long deadline) {
      const long long left =
          std::clamp<long long>(deadline - terminal_signals::NowMs(), 0, probe_timeout_ms_);
      ReadReplies(fd_, static_cast<int>(left), sentinels_sent_, true, features_, keep);
    });
  }
  // Put back while raw, so the bytes stand as typed, as keys the program
  // never read do; then the shell's settings.
  PutBack(keep);
  tcsetattr(fd_, TCSANOW, &saved_);
  terminal_signals::ModesGivenBack();
  modes_given_back_ = true;
  typed_ahead_.clear();
}

void Terminal::Close() {
  if (fd_ < 0) return;
  EndWrites();
  WithinEndBudget([&](long long deadline) { terminal_signals::WriteExitSequence(fd_, deadline); });
  GiveBackModes();
  terminal_signals::Remove(caller_);
  ::close(fd_);
  fd_ = -1;
}

void Terminal::PutBack(std::string_view bytes) {
  // As if typed again, under the shell's settings. Where the kernel refuses
  // (TIOCSTI disabled) the bytes are lost, as they would be to a drain.
  for (const char c : bytes) {
    if (ioctl(fd_, TIOCSTI, &c) != 0) break;
  }
}

}  // namespace machine::posix
