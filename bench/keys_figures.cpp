// Figures of the keyboard thread, measured on the built program in a
// pseudo-terminal: the time from Ctrl+C to "*Break*" on the screen while the
// engine start sounds, and the processor time a run held by the pause uses
// in 10 s.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/pty_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::PtyRun;
using testing_support::PtySession;

// utime + stime of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

bool WaitRaw(PtySession& pty) {
  return pty.WaitUntil([&] { return (pty.Settings().c_lflag & ICANON) == 0; });
}

using testing_support::ReadFile;

double BreakDuringEngineSoundMs() {
  PtyRun run;
  PtySession& pty = run.pty;
  const std::string game = run.dir / "NASCAR.EXE";
  std::ofstream(game, std::ios::binary) << std::string(1000000, '.');
  if (!pty.WaitUntil(
          [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; }))
    return -1;
  pty.Send("1\r");
  if (!pty.WaitUntil([&] { return ReadFile(game).find("night.pcx") != std::string::npos; }, 5000))
    return -1;
  const std::size_t before = pty.output().size();
  const auto sent = Clock::now();
  pty.Send("\x03");
  if (!pty.WaitUntil([&] { return pty.output().find("*Break*", before) != std::string::npos; },
                     5000))
    return -1;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  if (pty.output().find("Hit any key") != std::string::npos) pty.Send("k");
  pty.WaitExit();
  return ms;
}

double PausedCpuMs(int seconds) {
  PtyRun run;
  PtySession& pty = run.pty;
  if (!WaitRaw(pty)) return -1;
  pty.Send("\x13");  // Ctrl+S, the pause
  pty.WaitUntil([] { return false; }, 300);
  const long start = CpuTicks(pty.pid());
  pty.WaitUntil([] { return false; }, seconds * 1000);
  const long end = CpuTicks(pty.pid());
  pty.Send("xq\r");
  pty.WaitExit();
  return static_cast<double>(end - start) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

int main() {
  for (int i = 0; i < 5; ++i) {
    std::printf("Ctrl+C to *Break* during the engine sound: %.2f ms\n", BreakDuringEngineSoundMs());
  }
  std::printf("processor time while paused for 10 s: %.0f ms\n", PausedCpuMs(10));
  return 0;
}
