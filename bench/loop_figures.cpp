// Figures of the terminal's loop at rest and under a paste, measured on the
// built program in a pseudo-terminal: wake-ups a second at the prompt and
// at a prompt whose input is a silent pipe (the voluntary context switches
// of all its threads, from /proc/PID/task/*/status), processor time there
// (the threads' schedstat run time), the time from a break (SIGINT, or
// Ctrl+C typed) to the program's first answer at each of its waits, and the
// time to the end of a run whose answer is a paste of 10,000 characters,
// beside one answered "1". The program is the built one, or the path given
// as the first argument.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/key_press_wait.h"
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

// Wake-ups a second and processor time over seconds, from a second and a
// half on (the sound device's close).
void PrintRest(const char* what, PtySession& pty, int seconds) {
  pty.WaitUntil([] { return false; }, 1500);
  const Sample a = Take(pty.pid());
  const auto start = Clock::now();
  pty.WaitUntil([] { return false; }, seconds * 1000);
  const Sample b = Take(pty.pid());
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("  %s: %.2f wake-ups/s, %.4f %% of a core\n", what,
              static_cast<double>(b.switches - a.switches) / s,
              static_cast<double>(b.run_ns - a.run_ns) / (s * 1e9) * 100.0);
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
  PrintRest(program_blinks ? "the program blinks" : "the terminal blinks", pty, seconds);
  pty.Send("q\r");
  pty.WaitExit();
}

// Standard input a pipe that stays open and silent: a FIFO this process
// holds open for writing.
class SilentPipe {
 public:
  SilentPipe() : path_("/tmp/loop_figures." + std::to_string(::getpid()) + ".fifo") {
    ::unlink(path_.c_str());
    if (::mkfifo(path_.c_str(), 0600) == 0) fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~SilentPipe() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  SilentPipe(const SilentPipe&) = delete;
  SilentPipe& operator=(const SilentPipe&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

void AtRestOnSilentPipe(int seconds) {
  SilentPipe pipe;
  PtyOptions options;
  options.program = g_program;
  options.stdin_path = pipe.path();
  PtyRun run(options);
  if (!pipe.ok() || !AtPrompt(run.pty)) {
    std::printf("  input from a silent pipe: the prompt never came\n");
    return;
  }
  PrintRest("input from a silent pipe", run.pty, seconds);
  ::kill(run.pty.pid(), SIGTERM);
  run.pty.WaitExit();
}

// The waits a break is measured at.
enum class At { kPrompt, kSilentPipe, kGameFileLock, kKeyPressWait };

const char* Name(At at) {
  switch (at) {
    case At::kPrompt: return "line input at the terminal";
    case At::kSilentPipe: return "line input from a silent pipe";
    case At::kGameFileLock: return "the game file's lock wait";
    case At::kKeyPressWait: return "the key-press wait";
  }
  return "";
}

// Microseconds from the break to the program's first answer to it: the
// "*Break*" it writes, or at the key-press wait its end; -1 when none came
// within 2 s or the wait was never reached.
double BreakLatencyUs(At at, bool typed) {
  SilentPipe pipe;
  PtyOptions options;
  options.program = g_program;
  if (at == At::kSilentPipe) options.stdin_path = pipe.path();
  PtyRun run(options);
  PtySession& pty = run.pty;
  int held = -1;
  if (at == At::kGameFileLock) {
    const std::string game = run.dir / "NASCAR.EXE";
    { std::ofstream(game, std::ios::binary) << std::string(1000000, '.'); }
    held = ::open(game.c_str(), O_RDWR | O_CLOEXEC);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (held < 0 || ::fcntl(held, F_OFD_SETLK, &whole) != 0) return -1;
  }
  struct CloseHeld {
    int fd;
    ~CloseHeld() {
      if (fd >= 0) ::close(fd);
    }
  } close_held{held};
  if (!AtPrompt(pty)) return -1;
  if (at == At::kGameFileLock) {
    pty.Send("2\r");
    pty.WaitUntil([] { return false; }, 500);  // in the lock's wait by now
  } else if (at == At::kKeyPressWait) {
    pty.Send("\x03");
    if (!testing_support::WaitForKeyPressWait(pty)) return -1;
  }
  pty.WaitUntil([] { return false; }, 300);  // at rest in the wait
  const std::size_t from = pty.output().size();
  const auto sent = Clock::now();
  if (typed) {
    pty.Send("\x03");
  } else {
    ::kill(pty.pid(), SIGINT);
  }
  const auto answered = [&] {
    if (at == At::kKeyPressWait) return ::waitpid(pty.pid(), nullptr, WNOHANG) != 0;
    return pty.output().find("*Break*", from) != std::string::npos;
  };
  while (!answered()) {
    if (Clock::now() - sent > std::chrono::seconds(2)) {
      ::kill(pty.pid(), SIGKILL);
      return -1;
    }
    pty.Pump(0);
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
  ::kill(pty.pid(), SIGKILL);
  return us;
}

// Microseconds from a request to end (SIGTERM) during the pause before the
// key-press wait takes keys to the program's end; -1 when it never came.
double EndAtPauseUs() {
  PtyOptions options;
  options.program = g_program;
  PtyRun run(options);
  PtySession& pty = run.pty;
  if (!AtPrompt(pty)) return -1;
  pty.Send("\x03");
  if (!pty.WaitUntil([&] { return testing_support::KeyPressWaitRow(pty) != 0; })) return -1;
  const auto sent = Clock::now();
  ::kill(pty.pid(), SIGTERM);
  while (::waitpid(pty.pid(), nullptr, WNOHANG) == 0) {
    if (Clock::now() - sent > std::chrono::seconds(2)) {
      ::kill(pty.pid(), SIGKILL);
      return -1;
    }
    pty.Pump(0);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
}

void PrintBreakLatencies(int runs) {
  std::printf("from a break to the program's answer, over %d runs:\n", runs);
  for (At at : {At::kPrompt, At::kSilentPipe, At::kGameFileLock, At::kKeyPressWait}) {
    for (bool typed : {false, true}) {
      std::vector<double> us;
      for (int i = 0; i < runs; ++i) us.push_back(BreakLatencyUs(at, typed));
      std::sort(us.begin(), us.end());
      std::printf("  %s, %s: ", Name(at), typed ? "Ctrl+C typed" : "SIGINT");
      if (us.front() < 0) {
        std::printf("none within 2 s in %d of %d runs\n",
                    static_cast<int>(std::count(us.begin(), us.end(), -1.0)), runs);
      } else {
        std::printf("median %.0f us, max %.0f us\n", us[us.size() / 2], us.back());
      }
    }
  }
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) us.push_back(EndAtPauseUs());
  std::sort(us.begin(), us.end());
  if (us.front() < 0) {
    std::printf("  the pause, SIGTERM to the end: not reached\n");
  } else {
    std::printf("  the pause, SIGTERM to the end: median %.0f us, max %.0f us\n", us[us.size() / 2],
                us.back());
  }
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
  AtRestOnSilentPipe(10);
  PrintBreakLatencies(5);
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
