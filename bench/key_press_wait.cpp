// Figures of the key-press wait: the time from its ending key to the exit
// of the process, and the processor time the process uses while it waits.
// Usage: key_press_wait [runs] [wait seconds]
#include "tests/support/key_press_wait.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/pty_run.h"

namespace {

// User plus system time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) return -1;
  // Fields after the name: state is field 3; utime and stime are 14 and 15.
  std::size_t at = after_name + 2;
  for (int field = 3; field < 14; ++field) at = text.find(' ', at) + 1;
  char* end = nullptr;
  const long utime = std::strtol(text.c_str() + at, &end, 10);
  const long stime = std::strtol(end, nullptr, 10);
  return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int wait_s = argc > 2 ? std::atoi(argv[2]) : 10;
  const double tick_ms = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (int run = 0; run < runs; ++run) {
    testing_support::PtyRun r;
    testing_support::PtySession& pty = r.pty;
    if (!pty.WaitForText(13, "?")) return 1;
    pty.Send("\x03");  // Ctrl+C: *Break* and the wait
    if (!testing_support::WaitForKeyPressWait(pty)) return 1;
    double cpu_ms = -1;
    if (run == 0) {
      const long before = CpuTicks(pty.pid());
      std::this_thread::sleep_for(std::chrono::seconds(wait_s));
      cpu_ms = static_cast<double>(CpuTicks(pty.pid()) - before) * tick_ms;
    }
    const auto sent = std::chrono::steady_clock::now();
    pty.Send("\x1b[A");
    int status = 0;
    while (::waitpid(pty.pid(), &status, WNOHANG) == 0) {
      pty.Pump(0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double exit_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    std::printf("run %d: key to exit %.1f ms", run + 1, exit_ms);
    if (cpu_ms >= 0) std::printf(", processor time in a %d s wait %.0f ms", wait_s, cpu_ms);
    std::printf("\n");
  }
  return 0;
}
