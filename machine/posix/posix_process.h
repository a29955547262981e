// The real process: what the program takes from Linux for a run and gives
// back at its end, and the end itself.
//
// What the host takes, by the frame's steps:
// - floating-point rules on the main thread (floating_point_rules.h).
// - fault handlers: SIGPIPE and SIGXFSZ ignored, so a failing
//   device (a closed pipe, the file-size limit) fails the call instead of
//   ending the process.
// - break checking: the terminal's raw mode (keys as bytes, no signals from
//   Ctrl+C or Ctrl+Z), set when the terminal was opened, before the
//   start-up probe.
// - keyboard: the kitty keyboard protocol's flags pushed by the keyboard.
// - the sound device and the tone clock's thread (shut down beside the
//   end's last steps and waited for, bounded, after the terminal is back).
#pragma once
#include <signal.h>

#include "machine/native/native_process.h"
#include "machine/posix/terminal/terminal.h"
#include "machine/posix/terminal/terminal_keyboard.h"
#include "machine/posix/terminal/terminal_loop.h"

namespace machine::posix {

// Any of descriptors 0, 1 and 2 that is closed is opened on /dev/null, so
// that no file the program opens becomes a standard stream. Runs before
// every static constructor; callable again.
void OpenMissingStandardDescriptors();
// True when standard output was closed when the process started.
bool StandardOutputWasClosed();

class PosixProcess final : public NativeProcess {
 public:
  PosixProcess(Terminal& terminal, TerminalLoop& loop, TerminalKeyboard& keyboard)
      : terminal_(terminal), loop_(loop), keyboard_(keyboard) {}

  std::optional<std::string> Environment(const std::string& name) override;
  void SetFloatingPointRules() override;
  void GiveBackFloatingPoint() override;
  Fault TakeFault() override;
  void TakeFaultHandlers() override;
  void GiveBackFaultHandlers() override;
  void TakeBreakChecking() override;
  void GiveBackBreakChecking() override;
  void GiveBackKeyboard() override;
  Shortage StartUpShortage() override { return shortage_; }
  void SetStartUpShortage(Shortage shortage) { shortage_ = shortage; }
  void BeginEnd() override;
  void Pause(int ms) override;
  int EndRequest() override;
  void CutAtEndRequest(int socket) override;
  bool BreakCame() override;
  [[noreturn]] void Exit(int code) override;
  [[noreturn]] void Terminate() override;

 private:
  // The terminal's loop ended, then the terminal handed back whole.
  void CloseTerminal();

  Terminal& terminal_;
  TerminalLoop& loop_;
  TerminalKeyboard& keyboard_;
  bool handlers_taken_ = false;
  struct sigaction old_pipe_ {};  // the dispositions the fault handlers replaced
  struct sigaction old_file_size_ {};
  Shortage shortage_ = Shortage::kNone;
};

}  // namespace machine::posix
