// Figures for the sound: the engine-start effect (after the start beeps)
// played on the host's tone clock and SDL speaker, recorded through SDL's
// disk driver and measured.
//
//   sound_figures [runs] [--load]
//
// --load keeps every core busy with a spinning process at normal priority
// while it runs. Per run it prints the tone clock's restarts inside the
// effect (gaps: the queue ran dry), the time they added, the process's CPU
// time over the effect, the time from the first PlayTone to the moment its
// first sample went to the sound device, the worst edge of the recording
// against the exact wave, and how the tick thread kept time.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/engine_start_sound.h"
#include "machine/host/sdl_speaker.h"
#include "machine/host/tone_clock_thread.h"
#include "machine/sim/sim_machine.h"
#include "runtime/sound/tone_generator.h"
#include "tests/sound/forwarding_tone_clock.h"
#include "tests/sound/launcher_sound.h"

namespace {

using machine::TimerTime;

// Counts the tone clock's starts and where they fall.
class CountingClock final : public testing_support::ForwardingToneClock {
 public:
  using ForwardingToneClock::ForwardingToneClock;
  void Start() override {
    inner().Start();
    starts.push_back(inner().Stamp());
  }
  void Stop() override {
    stop_at = inner().Stamp();
    inner().Stop();
  }

  std::vector<TimerTime> starts;
  TimerTime stop_at = 0;
};

std::int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

std::vector<pid_t> LoadEveryCore() {
  std::vector<pid_t> pids;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  for (long i = 0; i < cores; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    pids.push_back(pid);
  }
  return pids;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool load = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--load") == 0) {
      load = true;
    } else {
      runs = std::max(1, std::atoi(argv[i]));
    }
  }
  const std::string path = "/tmp/tarnwick-sound-figures-" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  const std::vector<pid_t> load_pids = load ? LoadEveryCore() : std::vector<pid_t>{};
  std::printf("%s, %d runs\n", load ? "every core loaded" : "idle", runs);

  int total_gaps = 0;
  double worst_edge = 0, worst_gap_ms = 0, worst_latency_ms = 0, worst_cpu_ms = 0;
  for (int run = 0; run < runs; ++run) {
    machine::sim::SimMachine sim;
    machine::host::ToneClockThread thread;
    CountingClock clock(thread);
    machine::host::SdlSpeaker speaker;
    if (!speaker.WaitUntilOpen()) {
      std::fprintf(stderr, "the disk driver did not open\n");
      return 1;
    }
    sim.machine.tone_clock = &clock;
    sim.machine.speaker = &speaker;
    tarnwick::InitToneGenerator();

    const std::int64_t first_call_ns = MonotonicNs();
    tarnwick::PlayStartBeeps();
    tarnwick::WaitForTonesToEnd();  // the effect on its own, from a fresh start
    usleep(100'000);
    const std::size_t starts_before = clock.starts.size();
    const double cpu_before = CpuMs();
    tarnwick::PlayEngineStartEffect();
    tarnwick::WaitForTonesToEnd();
    const double cpu_ms = CpuMs() - cpu_before;
    const machine::host::SdlSpeaker::Stats s = speaker.stats();
    const machine::host::ToneClockThread::Stats t = thread.stats();
    const TimerTime stop_at = clock.stop_at;  // the tick the effect ended
    tarnwick::ShutdownToneGenerator();

    const int gaps = static_cast<int>(clock.starts.size() - starts_before) - 1;
    const double effect_ms = static_cast<double>(stop_at - clock.starts[starts_before]) / 1193.18;
    const double gap_ms = effect_ms - 450 * 2048 / 1193.18;
    const double latency_ms = (s.first_sound_ns - first_call_ns) / 1e6;
    const sound_test::SoundCheck check =
        sound_test::CheckBeepsAndEffect(sound_test::LoadRaw(path), 0);
    std::printf(
        "run %d: gaps %d (%.2f ms added), CPU %.2f ms over %.1f ms, first sample after %.2f ms, "
        "worst edge %.3f samples over %d edges%s%s; late changes %lld; tick thread %s, worst "
        "lateness %.3f ms, %lld late wakes, %lld handoffs\n",
        run + 1, gaps, gap_ms, cpu_ms, effect_ms, latency_ms, check.worst_edge, check.edges,
        check.problem.empty() ? "" : ", ", check.problem.c_str(),
        static_cast<long long>(s.late_changes), t.real_time ? "SCHED_FIFO" : "normal priority",
        t.max_lateness_ns / 1e6, static_cast<long long>(t.late_wakes),
        static_cast<long long>(t.handoffs));
    total_gaps += gaps;
    if (check.problem.empty()) worst_edge = std::max(worst_edge, check.worst_edge);
    worst_gap_ms = std::max(worst_gap_ms, gap_ms);
    worst_latency_ms = std::max(worst_latency_ms, latency_ms);
    worst_cpu_ms = std::max(worst_cpu_ms, cpu_ms);
  }
  for (pid_t pid : load_pids) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::remove(path.c_str());
  std::printf(
      "summary: %d gaps in %d effects (worst %.2f ms added); worst edge %.3f samples; CPU at most "
      "%.2f ms per effect; first sample at most %.2f ms after the first PlayTone\n",
      total_gaps, runs, worst_gap_ms, worst_edge, worst_cpu_ms, worst_latency_ms);
  return 0;
}
