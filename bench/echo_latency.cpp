// Prints the figures of line input on a pseudo-terminal: the time from a key
// written to the terminal to its echo on the screen (median and p99), the
// bytes the program sends per echoed character, and the processor time the
// program uses while the prompt waits for 10 seconds with no key.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string* g_capture = nullptr;

// Reads what the program wrote, feeding the emulator; bytes read.
std::size_t ReadOnce(testing_support::PtySession& pty, int timeout_ms) {
  pollfd p{pty.master_fd(), POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return 0;
  char buf[8192];
  const ssize_t n = ::read(pty.master_fd(), buf, sizeof buf);
  if (n <= 0) return 0;
  pty.screen().Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  if (g_capture) g_capture->append(buf, static_cast<std::size_t>(n));
  return static_cast<std::size_t>(n);
}

// Reads until the program has been quiet for quiet_ms; bytes read.
std::size_t Drain(testing_support::PtySession& pty, int quiet_ms) {
  std::size_t total = 0;
  while (std::size_t n = ReadOnce(pty, quiet_ms)) total += n;
  return total;
}

// Processor time the process has used, all its threads, in nanoseconds.
long long CpuNs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  long long total = 0;
  bool any = false;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream sched(task.path() / "schedstat");
    long long on_cpu = 0;
    if (sched >> on_cpu) {
      total += on_cpu;
      any = true;
    }
  }
  if (any) return total;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return (utime + stime) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

// Context switches of the main thread: how often it wakes.
long long Switches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long long total = 0;
  while (std::getline(status, line)) {
    if (line.find("ctxt_switches:") != std::string::npos) {
      total += std::atoll(line.substr(line.find(':') + 1).c_str());
    }
  }
  return total;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t i =
      std::min(v.size() - 1, static_cast<std::size_t>(std::lround(p * (v.size() - 1))));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int idle_s = argc > 2 ? std::atoi(argv[2]) : 10;

  testing_support::PtyOptions options;
  options.cwd = "/tmp";
  testing_support::PtySession pty(options);
  if (!pty.WaitUntil([&] {
        return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13 &&
               pty.screen().RowText(13).find('?') != std::string::npos;
      })) {
    std::fprintf(stderr, "no prompt\n");
    return 1;
  }
  Drain(pty, 50);

  // The prompt waits with no key.
  const long long cpu0 = CpuNs(pty.pid());
  const long long sw0 = Switches(pty.pid());
  const auto t0 = Clock::now();
  ::sleep(static_cast<unsigned>(idle_s));
  const double wall_ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  const long long cpu_ns = CpuNs(pty.pid()) - cpu0;
  const long long switches = Switches(pty.pid()) - sw0;

  // Echo: one key at a time, each written once the last echo is shown. The
  // line is erased (Esc) every 200 characters to stay under its limit.
  std::vector<double> latency_us;
  std::size_t echo_bytes = 0;
  int position = 0;
  std::string sample;  // what one echo sends, shown as text
  for (int i = 0; i < keys; ++i) {
    g_capture = i == 10 ? &sample : nullptr;
    if (position == 200) {
      pty.Send("\x1b");
      Drain(pty, 100);  // past the Esc timeout and its repaint
      position = 0;
    }
    const char ch = static_cast<char>('a' + i % 26);
    const int cell = 36 + position;  // from row 13, column 37
    const int row = 13 + cell / 80, col = cell % 80 + 1;
    const auto sent = Clock::now();
    pty.Send(std::string_view(&ch, 1));
    bool shown = false;
    while (!shown) {
      const std::size_t n = ReadOnce(pty, 1000);
      if (n == 0) {
        std::fprintf(stderr, "no echo for key %d\n", i);
        return 1;
      }
      echo_bytes += n;
      shown = pty.screen().Cell(row, col).ch == static_cast<char32_t>(ch);
    }
    latency_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    echo_bytes += Drain(pty, 2);
    ++position;
  }
  g_capture = nullptr;
  pty.Send("\x1bq\r");
  pty.WaitExit();

  std::printf(
      "prompt idle %d s: %.3f ms of processor time, %.4f %% of one core, %lld context switches of "
      "the main thread\n",
      idle_s, cpu_ns / 1e6, 100.0 * cpu_ns / wall_ns, switches);
  std::printf("echo latency over %d keys: median %.0f us, p99 %.0f us, max %.0f us\n", keys,
              Percentile(latency_us, 0.5), Percentile(latency_us, 0.99),
              *std::max_element(latency_us.begin(), latency_us.end()));
  std::printf("bytes sent per echoed character: %.1f\n", static_cast<double>(echo_bytes) / keys);
  std::string shown;
  for (unsigned char c : sample) {
    if (c == 0x1b) {
      shown += "ESC";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  std::printf("one echo: %s\n", shown.c_str());
  return 0;
}
