// Figures for whole runs of the launcher with its sound recorded through
// SDL's disk driver into a pipe: answer 1 typed at the prompt, the effect
// played, the program ended.
//
//   sound_runs [runs] [--program PATH] [--cores LIST] [--load] [--workers N] [--user]
//              [--pulseaudio]
//
// --cores pins the launcher (and the load) to a set of cores (taskset's
// LIST, e.g. 0-3); --load keeps every core of that set busy with stress-ng
// at normal priority, N workers a core (1 unless --workers says); --user runs the launcher as uid
// and gid 65534 (setpriv), which may not take real-time scheduling. --program times another build.
//
// Per run, from the launcher's own speaker log: whether the effect has a
// gap (the gate switched off and on again after its first tone); from the
// pipe: start to the first sample of the start beeps handed to the device;
// from /proc: CPU from the answer to the closing message (the patch and the
// effect), the peak resident memory; and from the terminal: the closing
// message to the process's exit. Last, runs with a gap out of runs tried,
// and min / median / max of the others.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sound/realtime/pulse_server.h"
#include "tests/sound/realtime/stamped_sound.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Reads the disk driver's samples from a named pipe and notes when the first
// audible one arrived.
class FirstSampleClock {
 public:
  explicit FirstSampleClock(const std::string& path) {
    ::mkfifo(path.c_str(), 0666);
    ::chmod(path.c_str(), 0666);
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0) reader_ = std::thread([this] { Read(); });
  }
  ~FirstSampleClock() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  FirstSampleClock(const FirstSampleClock&) = delete;
  FirstSampleClock& operator=(const FirstSampleClock&) = delete;

  bool heard() const { return heard_; }
  Clock::time_point first() const { return first_; }

 private:
  void Read() {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    std::vector<float> block(4096);
    while (!stop_) {
      const ssize_t n = ::read(fd_, block.data(), block.size() * sizeof(float));
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      if (heard_) continue;
      // SDL's disk driver writes through a stdio buffer, so samples come in
      // chunks written when the chunk's last sample was made: the first
      // audible one was made as many samples before the read's end.
      const ssize_t count = n / static_cast<ssize_t>(sizeof(float));
      for (ssize_t i = 0; i < count; ++i) {
        if (std::fabs(block[static_cast<std::size_t>(i)]) > 0.02f) {
          first_ = Clock::now() - std::chrono::microseconds((count - i) * 1000000 / 48000);
          heard_ = true;
          break;
        }
      }
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> heard_{false};
  Clock::time_point first_;
  std::thread reader_;
};

// Run time of every thread of a process, nanoseconds.
std::int64_t ProcessCpuNs(pid_t pid) {
  std::int64_t total = 0;
  std::error_code ec;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    std::int64_t run = 0;
    if (in >> run) total += run;
  }
  return total;
}

// A line of /proc/<pid>/status in kB.
long StatusKb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

// True if the speaker's gate went off and on again after the effect's
// first tone (divisor 11931, 100 Hz).
bool EffectHasGap(const std::vector<sound_test::StampedChange>& changes) {
  bool in_effect = false, off = false;
  for (const sound_test::StampedChange& c : changes) {
    if (c.kind == sound_test::StampedChange::kDivisor && c.divisor == 11931) in_effect = true;
    if (!in_effect) continue;
    if (c.kind == sound_test::StampedChange::kGateOff) off = true;
    if (c.kind == sound_test::StampedChange::kGateOn && off) return true;
  }
  return false;
}

// How many cores a taskset list names: "0-3,6" is 5.
int CoresIn(const std::string& list) {
  int count = 0;
  std::stringstream parts(list);
  std::string part;
  while (std::getline(parts, part, ',')) {
    const auto dash = part.find('-');
    count += dash == std::string::npos
                 ? 1
                 : std::atoi(part.c_str() + dash + 1) - std::atoi(part.c_str()) + 1;
  }
  return count;
}

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  std::string Text(const char* unit) {
    if (values.empty()) return "none";
    std::sort(values.begin(), values.end());
    char text[128];
    std::snprintf(text, sizeof text, "min %.2f / median %.2f / max %.2f %s", values.front(),
                  values[values.size() / 2], values.back(), unit);
    return text;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  std::string program = TARNWICK_BINARY;
  std::string cores;
  bool load = false, user = false, pulse = false;
  int per_core = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--program" && i + 1 < argc) {
      program = std::filesystem::absolute(argv[++i]).string();
    } else if (arg == "--cores" && i + 1 < argc) {
      cores = argv[++i];
    } else if (arg == "--load") {
      load = true;
    } else if (arg == "--workers" && i + 1 < argc) {
      per_core = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--user") {
      user = true;
    } else if (arg == "--pulseaudio") {
      pulse = true;
    } else {
      runs = std::max(1, std::atoi(argv[i]));
    }
  }
  if (load && cores.empty()) {
    std::fprintf(stderr, "--load needs --cores: the load is kept to those cores\n");
    return 2;
  }

  pid_t stress = -1;
  if (load) {
    stress = ::fork();
    if (stress > 0) ::setpgid(stress, stress);
    if (stress == 0) {
      ::setpgid(0, 0);
      const std::string count = std::to_string(CoresIn(cores) * per_core);
      ::execlp("stress-ng", "stress-ng", "--quiet", "--cpu", count.c_str(), "--taskset",
               cores.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }

  std::printf("%s, %s (%d per core), %s%s%s, %d runs of %s\n",
              pulse ? "PulseAudio" : "SDL's disk driver",
              load ? "every core of the set loaded" : "no load", load ? per_core : 0,
              user ? "uid 65534" : (::getuid() == 0 ? "root" : "this user"),
              cores.empty() ? "" : ", cores ", cores.c_str(), runs, program.c_str());
  int gaps = 0, tried = 0;
  Figures first_ms, cpu_percent, peak_mb, exit_ms;
  for (int run = 0; run < runs; ++run) {
    testing_support::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    FirstSampleClock sample_clock(dir / "heard.raw");
    testing_support::PtyOptions options;
    options.cwd = dir.path();
    options.env = {{"SDL_AUDIODRIVER", "disk"},
                   {"SDL_DISKAUDIOFILE", dir / "heard.raw"},
                   {"TARNWICK_SPEAKER_LOG", dir / "changes.log"}};
    std::unique_ptr<sound_test::PulseServer> server;
    if (pulse) {
      server = std::make_unique<sound_test::PulseServer>(dir.path());
      if (!server->running()) {
        std::fprintf(stderr, "no PulseAudio server: %s\n", server->failure().c_str());
        return 1;
      }
      for (const auto& variable : server->ClientEnvironment()) options.env.push_back(variable);
    }
    std::vector<std::string> command;
    if (!cores.empty()) command = {"/usr/bin/taskset", "-c", cores};
    if (user) {
      command.insert(command.end(),
                     {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    command.push_back(program);
    options.program = command.front();
    options.args.assign(command.begin() + 1, command.end());

    const Clock::time_point start = Clock::now();
    testing_support::PtySession pty(options);
    if (!pty.WaitUntil(
            [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; },
            10000)) {
      std::fprintf(stderr, "run %d: no prompt\n", run + 1);
      return 1;
    }
    const std::int64_t cpu_before = ProcessCpuNs(pty.pid());
    const Clock::time_point answered = Clock::now();
    pty.Send("1\r");
    if (!pty.WaitForText(15, "Gentlemen", 10000)) {
      std::fprintf(stderr, "run %d: no closing message\n", run + 1);
      return 1;
    }
    const Clock::time_point message = Clock::now();
    const std::int64_t cpu_after = ProcessCpuNs(pty.pid());
    const long hwm_kb = StatusKb(pty.pid(), "VmHWM:");
    if (pty.WaitExit(10000) != 0) {
      std::fprintf(stderr, "run %d: no clean exit\n", run + 1);
      return 1;
    }
    const Clock::time_point ended = Clock::now();

    const std::vector<sound_test::StampedChange> changes =
        sound_test::LoadChangeLog(dir / "changes.log");
    if (changes.empty()) {
      std::fprintf(stderr, "run %d: no speaker log\n", run + 1);
      return 1;
    }
    const bool gap = EffectHasGap(changes);
    ++tried;
    gaps += gap ? 1 : 0;
    const double first = sample_clock.heard() ? MsBetween(start, sample_clock.first()) : -1;
    const double cpu =
        100.0 * static_cast<double>(cpu_after - cpu_before) / (MsBetween(answered, message) * 1e6);
    if (first >= 0) first_ms.Add(first);
    cpu_percent.Add(cpu);
    peak_mb.Add(static_cast<double>(hwm_kb) / 1024.0);
    exit_ms.Add(MsBetween(message, ended));
    std::printf(
        "run %d: %zu speaker changes, %s; first sample %.2f ms after the start; CPU %.2f %% of a "
        "core from the "
        "answer to the message; peak memory %.2f MB; message to exit %.2f ms\n",
        run + 1, changes.size(), gap ? "a gap in the effect" : "no gap", first, cpu,
        static_cast<double>(hwm_kb) / 1024.0, MsBetween(message, ended));
  }
  if (stress > 0) {
    ::kill(-stress, SIGTERM);
    ::waitpid(stress, nullptr, 0);
  }
  std::printf("runs with a gap in the effect: %d of %d\n", gaps, tried);
  std::printf("start to first sample: %s\n", first_ms.Text("ms").c_str());
  std::printf("CPU, answer to message: %s\n", cpu_percent.Text("% of a core").c_str());
  std::printf("peak memory: %s\n", peak_mb.Text("MB").c_str());
  std::printf("message to exit: %s\n", exit_ms.Text("ms").c_str());
  return 0;
}
