// Runs the built program in a pseudo-terminal and reads its screen back
// through a real terminal emulator, answering its queries as a terminal
// would.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/vt_screen.h"

namespace testing_support {

struct PtyOptions {
  int rows = 25;
  int cols = 80;
  std::string program = TARNWICK_BINARY;
  std::vector<std::string> args;
  std::string cwd;                                       // empty: inherit
  std::vector<std::pair<std::string, std::string>> env;  // set or override
  std::vector<std::string> unset_env = {"COLORTERM", "TMUX"};
  std::string term = "xterm-256color";
  std::string stdin_path;   // non-empty: standard input from this file
  std::string stdout_path;  // non-empty: standard output to this file
  // TARNWICK_TERMINAL_FEATURES. libvterm keeps SGR 5 as an attribute the
  // tests read, so by default the program is told that SGR 5 blinks; empty
  // leaves the choice to the program.
  std::string features = "-self-blink,blink";
  bool answer_queries = true;
  int answer_delay_ms = 0;  // a slow terminal: each answer sent this much later
};

class PtySession {
 public:
  explicit PtySession(PtyOptions options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types bytes at the terminal.
  void Send(std::string_view bytes);
  // Reads what the program wrote within timeout_ms and feeds it to the
  // emulator. False once the program's side of the terminal has closed.
  bool Pump(int timeout_ms);
  // Pumps until pred() holds; false on timeout.
  bool WaitUntil(const std::function<bool()>& pred, int timeout_ms = 5000);
  // Waits until the row (from 1) contains text.
  bool WaitForText(int row, std::string_view text, int timeout_ms = 5000);
  // Waits for the program to end; its exit code, or nullopt on timeout or a
  // signal. Output still in flight is read first.
  std::optional<int> WaitExit(int timeout_ms = 10000);
  // The signal that ended the program, 0 when it exited or still runs.
  int end_signal() const { return end_signal_; }

  void Resize(int rows, int cols);
  // The terminal settings now (the pty's termios), and before the start.
  termios Settings() const;
  const termios& initial_settings() const { return initial_settings_; }

  VtScreen& screen() { return screen_; }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }
  int master_fd() const { return master_; }

 private:
  PtyOptions options_;
  VtScreen screen_;
  void SendDueAnswers();

  std::string output_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> delayed_answers_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool closed_ = false;
  std::optional<int> exit_code_;
  int end_signal_ = 0;
  bool reaped_ = false;
  termios initial_settings_{};
};

// termios fields that matter to a user, compared as a whole.
bool SameSettings(const termios& a, const termios& b);

}  // namespace testing_support
