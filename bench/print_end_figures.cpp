// Figures of the end under a print service that takes nothing: printer echo
// on (Ctrl+P), the service frozen (SIGSTOP) before the job is sent at the
// end of the run, then SIGTERM or Ctrl+C; the time from it to the
// program's end, over five runs each. The program is the built one, or the path given as
// the first argument.
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/printer/print_server.h"
#include "tests/support/pty_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::PrintServer;
using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::PtySession;

// Seconds from SIGTERM, or from Ctrl+C (a space typed every 100 ms after
// it for the key-press waits), to the end; negative when the run could not
// be set up.
double SecondsToEnd(const std::string& program, bool by_break) {
  PrintServer server;
  if (const std::string why = server.Start(); !why.empty()) {
    std::printf("no print server: %s\n", why.c_str());
    return -1;
  }
  if (!server.AddQueue("echo") || server.Run({"lpadmin", "-d", "echo"}) != 0) return -1;
  PtyOptions options;
  options.program = program;
  PtyRun run(options);
  PtySession& pty = run.pty;
  if (!pty.WaitUntil([&] { return (pty.Settings().c_lflag & ICANON) == 0; })) return -1;
  pty.Send("\x10");  // Ctrl+P: printer echo
  if (!pty.WaitUntil(
          [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; })) {
    return -1;
  }
  server.Freeze();
  pty.Send("q\r");
  pty.WaitUntil([] { return false; }, 500);  // the job's request waits on the service
  const auto sent = Clock::now();
  if (by_break) {
    pty.Send("\x03");
    for (int i = 0; i < 300 && !pty.WaitExit(100).has_value(); ++i) pty.Send(" ");
  } else {
    ::kill(pty.pid(), SIGTERM);
  }
  pty.WaitExit(30000);
  return std::chrono::duration<double>(Clock::now() - sent).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : TARNWICK_BINARY;
  std::printf("%s\n", program.c_str());
  for (const bool by_break : {false, true}) {
    std::vector<double> s;
    for (int i = 0; i < 5; ++i) {
      const double t = SecondsToEnd(program, by_break);
      if (t < 0) return 1;
      s.push_back(t);
    }
    std::sort(s.begin(), s.end());
    std::printf("%s to the end, print service frozen: min %.3f s, median %.3f s, max %.3f s\n",
                by_break ? "Ctrl+C " : "SIGTERM", s.front(), s[s.size() / 2], s.back());
  }
  return 0;
}
