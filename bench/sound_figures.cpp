// Figures for the sound: the engine-start effect (after the start beeps)
// played on the host's tone clock and SDL speaker, recorded through SDL's
// disk driver and measured.
//
//   sound_figures [runs] [--load] [--pulseaudio] [--no-rest]
//
// --load keeps every core busy with a spinning process at normal priority
// while it runs; --pulseaudio plays through a private PulseAudio server
// instead of SDL's disk driver (which never rests); --no-rest keeps the
// device open through silences, as it was before the device rested.
//
// First the tone clock alone: how long 300 ticks take on the wall clock.
// Then per run: the tone clock's restarts inside the effect (gaps: the
// queue ran dry), the time they added, the process's CPU time over the
// effect, the time from the first PlayTone to the moment its first sample
// went to the sound device, the silence heard between the beeps and the
// effect for a 100 ms wait, the worst edge of the recording against the
// exact wave, and how the tick thread kept time. Last, a tone after 1.5 s
// of silence (the device rested meanwhile, unless it may not): the time
// from its PlayTone, and from its stamp, to its first sample handed to the
// device; the fixed delay is 12.0 ms.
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
#include <memory>
#include <string>
#include <vector>

#include "launcher/engine_start_sound.h"
#include "machine/posix/sound/sdl_speaker.h"
#include "machine/posix/system/monotonic_clock.h"
#include "machine/posix/system/tone_clock_thread.h"
#include "machine/sim/sim_machine.h"
#include "runtime/sound/tone_generator.h"
#include "tests/sound/forwarding_tone_clock.h"
#include "tests/sound/launcher_sound.h"
#include "tests/sound/realtime/pulse_server.h"
#include "tests/sound/realtime/speaker_probe.h"
#include "tests/sound/realtime/stamped_sound.h"
#include "tests/support/temp_dir.h"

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

machine::posix::ToneClockThread* g_ticking = nullptr;
int g_ticks_left = 0;
void CountDownTicks() {
  if (--g_ticks_left == 0) g_ticking->Stop();
}

// 300 ticks of the tone clock on the wall clock: due 299 x 1.7164 ms from
// the first to the last.
void TimeTheToneClock() {
  machine::posix::ToneClockThread clock;
  g_ticking = &clock;
  g_ticks_left = 300;
  clock.SetTickRoutine(CountDownTicks);
  clock.HoldTick();
  clock.Start();
  clock.ReleaseTick();
  const std::int64_t start = machine::posix::MonotonicNs();
  while (clock.Running()) clock.WaitForTick();
  const double ms = (machine::posix::MonotonicNs() - start) / 1e6;
  const machine::posix::ToneClockThread::Stats t = clock.stats();
  std::printf(
      "tone clock: 300 ticks in %.2f ms (due %.2f ms), worst lateness %.3f ms, %lld run "
      "by the waiting caller, %lld thread wakes, %s\n",
      ms, 299 * 2048 / 1193.18, t.max_lateness_ns / 1e6, static_cast<long long>(t.caller_ticks),
      static_cast<long long>(t.thread_wakes), t.real_time ? "SCHED_FIFO" : "normal priority");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool load = false, pulse = false, rest = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--load") == 0) {
      load = true;
    } else if (std::strcmp(argv[i], "--pulseaudio") == 0) {
      pulse = true;
    } else if (std::strcmp(argv[i], "--no-rest") == 0) {
      rest = false;
    } else {
      runs = std::max(1, std::atoi(argv[i]));
    }
  }
  testing_support::TempDir dir;
  const std::string path = dir / "heard.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  const std::vector<pid_t> load_pids = load ? LoadEveryCore() : std::vector<pid_t>{};
  std::printf("%s, %s, %d runs\n", load ? "every core loaded" : "idle",
              pulse ? "PulseAudio" : "SDL's disk driver", runs);
  TimeTheToneClock();

  int total_gaps = 0;
  double worst_edge = 0, worst_gap_ms = 0, worst_latency_ms = 0, worst_cpu_ms = 0;
  double worst_rested_ms = 0;
  for (int run = 0; run < runs; ++run) {
    std::unique_ptr<sound_test::PulseServer> server;
    if (pulse) {
      server = std::make_unique<sound_test::PulseServer>(dir.path());
      if (!server->running()) {
        std::fprintf(stderr, "no PulseAudio server: %s\n", server->failure().c_str());
        return 1;
      }
      server->UseInThisProcess();
    }
    machine::sim::SimMachine sim;
    machine::posix::ToneClockThread thread;
    CountingClock clock(thread);
    sound_test::SpeakerCounts counts;
    machine::posix::SdlSpeaker speaker(rest ? machine::posix::SdlSpeaker::kRestAfter
                                            : std::chrono::hours(1));
    if (!machine::posix::SdlSpeakerProbe::WaitUntilOpen(speaker)) {
      std::fprintf(stderr, "the sound device did not open\n");
      return 1;
    }
    machine::posix::SdlSpeakerProbe::Watch(speaker, counts);
    sound_test::RecordingSpeaker recorder(speaker);
    sim.machine.tone_clock = &clock;
    sim.machine.speaker = &recorder;
    tarnwick::InitToneGenerator();

    const std::int64_t first_call_ns = machine::posix::MonotonicNs();
    tarnwick::PlayStartBeeps();
    tarnwick::WaitForTonesToEnd();  // the effect on its own, from a fresh start
    usleep(100'000);
    const std::size_t starts_before = clock.starts.size();
    const double cpu_before = CpuMs();
    tarnwick::PlayEngineStartEffect();
    tarnwick::WaitForTonesToEnd();
    const double cpu_ms = CpuMs() - cpu_before;
    const sound_test::SpeakerCounts::Stats s = counts.stats();
    const machine::posix::ToneClockThread::Stats t = thread.stats();
    const TimerTime stop_at = clock.stop_at;  // the tick the effect ended
    const std::size_t starts_after = clock.starts.size();
    // A tone after a silence long enough for the device to rest.
    usleep(1'500'000);
    const std::int64_t rested_call_ns = machine::posix::MonotonicNs();
    tarnwick::PlayTone(2000, 1.0f);
    tarnwick::WaitForTonesToEnd();
    tarnwick::ShutdownToneGenerator();
    const sound_test::SpeakerCounts::Stats r = counts.stats();
    const double rested_ms = (r.latest_sound_ns - rested_call_ns) / 1e6;
    const double rested_stamp_ms =
        (r.latest_sound_ns - machine::TimerClocksToNanoseconds(r.latest_sound_at)) / 1e6;
    std::vector<float> heard;
    if (server) {
      heard = server->StopAndTakeRecording();
      for (const char* name : {"PULSE_SERVER", "PULSE_SINK"}) unsetenv(name);
      setenv("SDL_AUDIODRIVER", "disk", 1);
    } else {
      heard = sound_test::LoadRaw(path);
    }
    const std::vector<sound_test::Sound> sounds = sound_test::FindSounds(heard, 3);
    const double gap_heard_ms = sounds.size() >= 2 ? (sounds[1].onset - sounds[0].offset) / 48 : 0;

    const int gaps = static_cast<int>(starts_after - starts_before) - 1;
    const double effect_ms = static_cast<double>(stop_at - clock.starts[starts_before]) / 1193.18;
    const double gap_ms = effect_ms - 450 * 2048 / 1193.18;
    const double latency_ms = (s.first_sound_ns - first_call_ns) / 1e6;
    const sound_test::StampCheck check = sound_test::CheckAgainstStamps(heard, recorder.changes);
    std::printf(
        "run %d: gaps %d (%.2f ms added), CPU %.2f ms over %.1f ms, first sample after %.2f ms, "
        "%.2f ms of silence heard for the 100 ms wait, worst edge %.3f samples over %d "
        "edges%s%s; late changes %lld; tick thread %s, worst lateness %.3f ms, %lld late ticks, "
        "%lld of %lld ticks run by the caller (%lld caught up), %lld thread wakes; after 1.5 s of "
        "silence (%lld rests) the next tone's first sample after "
        "%.2f ms, %.2f ms after its stamp\n",
        run + 1, gaps, gap_ms, cpu_ms, effect_ms, latency_ms, gap_heard_ms, check.worst_edge,
        check.edges, check.problem.empty() ? "" : ", ", check.problem.c_str(),
        static_cast<long long>(s.late_changes), t.real_time ? "SCHED_FIFO" : "normal priority",
        t.max_lateness_ns / 1e6, static_cast<long long>(t.late_ticks),
        static_cast<long long>(t.caller_ticks), static_cast<long long>(t.ticks),
        static_cast<long long>(t.caught_up), static_cast<long long>(t.thread_wakes),
        static_cast<long long>(r.rests), rested_ms, rested_stamp_ms);
    total_gaps += gaps;
    worst_rested_ms = std::max(worst_rested_ms, rested_ms);
    if (check.problem.empty()) worst_edge = std::max(worst_edge, check.worst_edge);
    worst_gap_ms = std::max(worst_gap_ms, gap_ms);
    worst_latency_ms = std::max(worst_latency_ms, latency_ms);
    worst_cpu_ms = std::max(worst_cpu_ms, cpu_ms);
  }
  for (pid_t pid : load_pids) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::printf(
      "summary: %d gaps in %d effects (worst %.2f ms added); worst edge %.3f samples; CPU at most "
      "%.2f ms per effect; first sample at most %.2f ms after the first PlayTone, at most %.2f "
      "ms after a PlayTone that follows a silence\n",
      total_gaps, runs, worst_gap_ms, worst_edge, worst_cpu_ms, worst_latency_ms, worst_rested_ms);
  return 0;
}
