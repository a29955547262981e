// Figures of the terminal's loop at rest and under a paste, measured on the
// built program in a pseudo-terminal: wake-ups a second at the prompt (the
// voluntary context switches of all its threads, from
// /proc/PID/task/*/status), processor time at the prompt (the threads'
// schedstat run time), and the time to the end of a run whose answer is a
// paste of 10,000 characters, beside one answered "1". The program is the
// built one, or the path given as the first argument.
#include <dirent.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::PtySession;

std::string g_program = TARNWICK_BINARY;

std::vector<std::string> Tasks(pid_t pid) {
  std::vector<std::string> tasks;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') tasks.push_back(dir + "/" + e->d_name);
    }
    ::closedir(d);
  }
  return tasks;
}

struct Sample {
  long long switches = 0;  // voluntary context switches, all threads
  long long run_ns = 0;    // time on a processor, all threads
};

Sample Take(pid_t pid) {
  Sample s;
  for (const std::string& task : Tasks(pid)) {
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        s.switches += std::stoll(line.substr(line.find(':') + 1));
      }
    }
    std::ifstream sched(task + "/schedstat");
    long long ns = 0;
    if (sched >> ns) s.run_ns += ns;
  }
  return s;
}

bool AtPrompt(PtySession& pty) {
  return pty.WaitUntil(
      [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; }, 10000);
}

PtyOptions Options(bool program_blinks) {
  PtyOptions options;
  options.program = g_program;
  // Nobody answers the probe: TERM picks the row. Alacritty shows SGR 5
  // steady, so the program blinks; a terminal that blinks it itself is told
  // so by the features' override.
  options.answer_queries = false;
  options.term = program_blinks ? "alacritty" : "xterm-256color";
  if (!program_blinks) options.env.emplace_back("TARNWICK_TERMINAL_FEATURES", "blink,-self-blink");
  return options;
}

void AtRest(bool program_blinks, int seconds) {
  PtyRun run(Options(program_blinks));
  PtySession& pty = run.pty;
  if (!AtPrompt(pty)) {
    std::printf("  the prompt never came\n");
    return;
  }
  pty.WaitUntil([] { return false; }, 1500);  // the sound device's close after a second
  const Sample a = Take(pty.pid());
  const auto start = Clock::now();
  pty.WaitUntil([] { return false; }, seconds * 1000);
  const Sample b = Take(pty.pid());
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("  %s: %.2f wake-ups/s, %.4f %% of a core\n",
              program_blinks ? "the program blinks" : "the terminal blinks",
              static_cast<double>(b.switches - a.switches) / s,
              static_cast<double>(b.run_ns - a.run_ns) / (s * 1e9) * 100.0);
  pty.Send("q\r");
  pty.WaitExit();
}

// Seconds from the answer's first byte to the program's end.
double RunWithAnswer(const std::string& answer) {
  PtyOptions options;
  options.program = g_program;
  PtyRun run(options);
  PtySession& pty = run.pty;
  if (!AtPrompt(pty)) return -1;
  const auto start = Clock::now();
  pty.Send(answer);
  pty.Send("\r");
  if (!pty.WaitExit(60000)) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void PrintRange(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("  %s: min %.3f s, median %.3f s, max %.3f s\n", what, v.front(), v[v.size() / 2],
              v.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_program = argv[1];
  std::printf("%s\nat the prompt over 10 s:\n", g_program.c_str());
  AtRest(false, 10);
  AtRest(true, 10);
  std::vector<double> plain, pasted;
  for (int i = 0; i < 3; ++i) {
    plain.push_back(RunWithAnswer("1"));
    pasted.push_back(RunWithAnswer("1" + std::string(9999, 'x')));
  }
  std::printf("to the end of the run:\n");
  PrintRange("answer 1", plain);
  PrintRange("answer a paste of 10,000 characters", pasted);
  return 0;
}
