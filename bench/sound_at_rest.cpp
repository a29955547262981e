// Figures for the launcher at rest: started in a pseudo-terminal with a
// sound device open, left waiting at the prompt, how much CPU it takes and
// how often its threads wake; then the run ends with the answer 2 and the
// recording of its sound is measured: the beeps and the effect's length.
//
//   sound_at_rest [disk|pulseaudio|dummy] [seconds]
//
// disk (the default) records through SDL's disk driver into a pipe;
// pulseaudio starts a private PulseAudio server with a recorded pipe sink.
// The count of wake-ups is the threads' context switches (voluntary and
// not), from /proc.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/sound/launcher_sound.h"
#include "tests/sound/realtime/fifo_recorder.h"
#include "tests/sound/realtime/pulse_server.h"
#include "tests/support/file_contents.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

struct ThreadUse {
  std::string name;
  long long switches = 0;
  long long cpu_ticks = 0;  // utime + stime, clock ticks
};

using testing_support::ReadFile;

std::map<int, ThreadUse> Threads(pid_t pid) {
  std::map<int, ThreadUse> out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = dir + "/" + e->d_name;
    ThreadUse use;
    std::istringstream status(ReadFile(task + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Name:", 0) == 0) use.name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.find("ctxt_switches:") != std::string::npos) {
        use.switches += std::atoll(line.substr(line.find(':') + 1).c_str());
      }
    }
    const std::string stat = ReadFile(task + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
      if (i == 14) utime = std::atoll(f.c_str());
      if (i == 15) {
        stime = std::atoll(f.c_str());
        break;
      }
    }
    use.cpu_ticks = utime + stime;
    out[std::atoi(e->d_name)] = use;
  }
  closedir(d);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string driver = argc > 1 ? argv[1] : "disk";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  testing_support::TempDir dir;
  testing_support::PtyOptions options;
  options.cwd = dir.path();
  std::unique_ptr<sound_test::PulseServer> server;
  std::unique_ptr<sound_test::FifoRecorder> recorder;
  if (driver == "pulseaudio") {
    server = std::make_unique<sound_test::PulseServer>(dir.path());
    if (!server->running()) {
      std::fprintf(stderr, "no PulseAudio server: %s\n", server->failure().c_str());
      return 1;
    }
    options.env = server->ClientEnvironment();
  } else {
    options.env.push_back({"SDL_AUDIODRIVER", driver});
    if (driver == "disk") {
      recorder = std::make_unique<sound_test::FifoRecorder>(dir / "heard.fifo");
      options.env.push_back({"SDL_DISKAUDIOFILE", recorder->path()});
    }
  }
  testing_support::PtySession pty(options);
  if (!pty.WaitUntil(
          [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; },
          10000)) {
    std::fprintf(stderr, "no prompt\n");
    return 1;
  }
  // The start beeps have ended; give the sound a moment to come to rest.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto before = Threads(pty.pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto after = Threads(pty.pid());
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));

  std::printf("%s driver, %.1f s at the prompt:\n", driver.c_str(), elapsed);
  long long switches = 0, cpu = 0;
  for (const auto& [tid, use] : after) {
    const auto was = before.find(tid);
    const ThreadUse zero{};
    const ThreadUse& from = was == before.end() ? zero : was->second;
    const long long s = use.switches - from.switches;
    const long long c = use.cpu_ticks - from.cpu_ticks;
    switches += s;
    cpu += c;
    std::printf("  thread %-16s %8.1f wake-ups/s %8.3f %% of a core\n", use.name.c_str(),
                s / elapsed, 100.0 * c / tick / elapsed);
  }
  for (const auto& [tid, use] : before) {
    if (!after.count(tid)) std::printf("  thread %-16s ended meanwhile\n", use.name.c_str());
  }
  std::printf("  whole process    %8.1f wake-ups/s %8.3f %% of a core (%lld ticks of %.0f/s)\n",
              switches / elapsed, 100.0 * cpu / tick / elapsed, cpu, tick);

  pty.Send("2\r");
  if (pty.WaitExit(20000) != 0) {
    std::fprintf(stderr, "the launcher did not end well\n");
    return 1;
  }
  std::vector<float> heard;
  if (server) heard = server->StopAndTakeRecording();
  if (recorder) heard = recorder->Stop();
  if (!heard.empty()) {
    const sound_test::SoundCheck check = sound_test::CheckBeepsAndEffect(heard, 3);
    std::printf("  recording: %d sound(s), beeps and effect %.2f ms (%.2f ms of the effect)%s%s\n",
                check.sounds, check.beep_ms + check.effect_ms, check.effect_ms,
                check.problem.empty() ? "" : "; ", check.problem.c_str());
  }
  return 0;
}
