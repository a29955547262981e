/*
 * Starts a program on the far side of a pseudo-terminal and plays the terminal for it from a
 * single thread. What the program writes moves only when Pump reads it: the bytes are kept, fed to
 * the screen emulator, and the emulator's answers are typed back through Send, at once or after a
 * delay. The waiting calls, and Send when the terminal is full, therefore loop on Pump, so the
 * program is not left blocked on its own output while a test waits for it.
 */
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline gives 0, not a negative number, which poll would take as no time limit.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtySession::PtySession(PtyOptions options)
    : options_(std::move(options)), screen_(options_.rows, options_.cols) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // Non-blocking, so that typing a long paste never waits on a program that
  // is itself waiting for its output to be read.
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  const std::string slave_name = ::ptsname(master_);
  // The size is set before the fork, so the program finds it at its first look.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options_.rows);
  ws.ws_col = static_cast<unsigned short>(options_.cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
  ::tcgetattr(master_, &initial_settings_);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    const int slave = ::open(slave_name.c_str(), O_RDWR);  // becomes the controlling tty
    if (slave < 0) ::_exit(127);
    ::ioctl(slave, TIOCSCTTY, 0);
    int in = slave, out = slave;
    // Both paths are opened before the chdir, so relative ones start from the test's directory; a
    // relative program path is resolved after it, from cwd.
    if (!options_.stdin_path.empty()) in = ::open(options_.stdin_path.c_str(), O_RDONLY);
    if (!options_.stdout_path.empty()) {
      out = ::open(options_.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (in < 0 || out < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(slave, 2);
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    if (!options_.cwd.empty() && ::chdir(options_.cwd.c_str()) != 0) ::_exit(127);
    // Order decides: a name in both unset_env and env ends up set, and env also overrides TERM and
    // the features.
    for (const std::string& name : options_.unset_env) ::unsetenv(name.c_str());
    ::setenv("TERM", options_.term.c_str(), 1);
    if (options_.features.empty()) {
      ::unsetenv("TARNWICK_TERMINAL_FEATURES");
    } else {
      ::setenv("TARNWICK_TERMINAL_FEATURES", options_.features.c_str(), 1);
    }
    for (const auto& [name, value] : options_.env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options_.program.c_str()));
    for (std::string& a : options_.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(options_.program.c_str(), argv.data());
    ::_exit(127);
  }
}

PtySession::~PtySession() {
  // Once WaitExit has reaped the child, its pid may belong to another process and must not be
  // killed.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        Pump(10);  // let the program drain its input while we read its output
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtySession::SendDueAnswers() {
  const auto now = Clock::now();
  while (!delayed_answers_.empty() && delayed_answers_.front().first <= now) {
    // The answer leaves the queue before it is sent, because Send may pump and come back here;
    // still queued, it would go out twice.
    const std::string answer = std::move(delayed_answers_.front().second);
    delayed_answers_.erase(delayed_answers_.begin());
    Send(answer);
  }
}

bool PtySession::Pump(int timeout_ms) {
  if (closed_) return false;
  SendDueAnswers();
  if (!delayed_answers_.empty()) {
    // MsLeft rounds down, so 4.6 ms left gives 4; the extra 1 makes poll wake after the answer is
    // due, not just before.
    timeout_ms = std::min(timeout_ms, MsLeft(delayed_answers_.front().first) + 1);
  }
  pollfd p{master_, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  // True means only that the terminal is still open, not that anything was read.
  if (r <= 0) return true;
  char buf[8192];
  const ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    closed_ = true;  // EIO: the program's side is gone
    return false;
  }
  const std::string_view chunk(buf, static_cast<std::size_t>(n));
  output_.append(chunk);
  screen_.Feed(chunk);
  const std::string answers = screen_.TakeAnswers();
  if (options_.answer_queries && !answers.empty()) {
    if (options_.answer_delay_ms > 0) {
      // The delay is the same for every answer, so the queue stays in order of due time and its
      // front is the next one due.
      delayed_answers_.emplace_back(
          Clock::now() + std::chrono::milliseconds(options_.answer_delay_ms), answers);
    } else {
      Send(answers);
    }
  }
  return true;
}

bool PtySession::WaitUntil(const std::function<bool()>& pred, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (pred()) return true;
    if (MsLeft(deadline) == 0) return false;
    // Slices of at most 20 ms let pred be tested again even when no output comes. After the close,
    // one last test decides, without waiting out the time.
    if (!Pump(std::min(MsLeft(deadline), 20))) return pred();
  }
}

bool PtySession::WaitForText(int row, std::string_view text, int timeout_ms) {
  return WaitUntil([&] { return screen_.RowText(row).find(text) != std::string::npos; },
                   timeout_ms);
}

std::optional<int> PtySession::WaitExit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!reaped_) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) end_signal_ = WTERMSIG(status);
      break;
    }
    if (MsLeft(deadline) == 0) return std::nullopt;
    if (!Pump(std::min(MsLeft(deadline), 20))) {
      // Output side closed; the process is about to be reaped.
      ::usleep(1000);
    }
  }
  // Pump also returns true when there was nothing to read, so the poll inside ends the loop.
  while (Pump(0) && !closed_) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
  }
  return exit_code_;
}

void PtySession::Resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The emulator changes size first, so that the program's redraw lands on a screen of the new
  // size.
  screen_.Resize(rows, cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
}

termios PtySession::Settings() const {
  termios t{};
  ::tcgetattr(master_, &t);
  return t;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace testing_support
