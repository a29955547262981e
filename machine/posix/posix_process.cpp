#include "machine/posix/posix_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "machine/native/floating_point_rules.h"
#include "machine/posix/terminal/terminal_signals.h"

// An address-sanitized build checks for leaks here: _exit skips the check
// that would otherwise run at the end of the process.
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_LEAK_CHECK 1
#endif
#endif
#ifdef TARNWICK_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace machine::posix {
namespace {

// Before every static constructor (the wake pipes are made in some), so
// that none of them is given a standard descriptor.
[[gnu::constructor(101)]] void OpenStandardDescriptorsFirst() { OpenMissingStandardDescriptors(); }

// Set before every static constructor, when no object exists yet to hold
// it; only read after.
bool g_output_was_closed = false;

}  // namespace

void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == 1) g_output_was_closed = true;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool StandardOutputWasClosed() { return g_output_was_closed; }

std::optional<std::string> PosixProcess::Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void PosixProcess::SetFloatingPointRules() { floating_point_rules::Set(); }
void PosixProcess::GiveBackFloatingPoint() { floating_point_rules::SetDefault(); }

Process::Fault PosixProcess::TakeFault() { return floating_point_rules::Take(); }

void PosixProcess::TakeFaultHandlers() {
  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe_);
  sigaction(SIGXFSZ, &ignore, &old_file_size_);
  handlers_taken_ = true;
}

void PosixProcess::GiveBackFaultHandlers() {
  if (!handlers_taken_) return;
  handlers_taken_ = false;
  sigaction(SIGPIPE, &old_pipe_, nullptr);
  sigaction(SIGXFSZ, &old_file_size_, nullptr);
}

// Raw mode is set when the terminal is opened: the start-up probe's answers
// must not be echoed.
void PosixProcess::TakeBreakChecking() {}

void PosixProcess::GiveBackBreakChecking() {
  loop_.Stop();
  terminal_.GiveBackModes(keyboard_.UnreadKeysForShell(), keyboard_.TakeCutInput());
}

void PosixProcess::CloseTerminal() {
  GiveBackBreakChecking();
  terminal_.Close();
}

void PosixProcess::GiveBackKeyboard() { terminal_.GiveBackSlot(Terminal::ExitSlot::kKeyboard); }

void PosixProcess::BeginEnd() { terminal_.EndWrites(); }

// On the loop's wake, which the loop raises at a request to end; a raise
// for a key goes on with the pause.
void PosixProcess::Pause(int ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
  while (terminal_signals::EndRequest() == 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    loop_.flow_wake().Wait(-1, static_cast<int>(left));
  }
}

int PosixProcess::EndRequest() { return terminal_signals::EndRequest(); }

void PosixProcess::CutAtEndRequest(int socket) { terminal_signals::CutAtEndRequest(socket); }
bool PosixProcess::BreakCame() { return terminal_signals::BreakCame(); }

void PosixProcess::Exit(int code) {
  CloseTerminal();  // whatever is still taken: after a start-up failure, all of it
  std::fflush(nullptr);
  WaitForDeviceShutdown();
#ifdef TARNWICK_LEAK_CHECK
  __lsan_do_leak_check();  // a leak ends the process here, with LeakSanitizer's exit code
#endif
  if (const int sig = terminal_signals::EndRequest(); sig != 0) {
    // Ended on request: the caller sees the signal that asked for it.
    terminal_signals::RaiseUncaught(sig);
  }
  ::_exit(code);  // no static destructors behind running device threads
}

void PosixProcess::Terminate() {
  CloseTerminal();
  ::_exit(0);
}

}  // namespace machine::posix
