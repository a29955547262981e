/*
 * Runs a private PulseAudio daemon as a child process whose sink writes into a FifoRecorder's
 * pipe. The constructor makes the pipe, writes the daemon's startup script, forks, and polls the
 * socket until a connection succeeds; a failure it detects leaves its reason in failure_ instead
 * of throwing. Clients are pointed at the daemon through environment variables. The daemon is
 * ended before the recording is taken, so nothing is still writing when the pipe is emptied.
 */
#include "tests/sound/realtime/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/file_contents.h"

namespace sound_test {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);

bool Accepts(const std::string& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address starts zeroed and its last byte is never copied to, so the path stays
  // null-terminated.
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

using testing_support::ReadFile;

}  // namespace

PulseServer::PulseServer(const std::string& dir) : dir_(dir), socket_(dir + "/native") {
  // Reading starts before the daemon does, so the pipe is drained from the first sample.
  recorder_ = std::make_unique<FifoRecorder>(dir + "/pipe.fifo");
  if (!recorder_->ok()) {
    failure_ = "cannot make the sink's pipe " + recorder_->path();
    return;
  }
  const std::string config = dir + "/server.pa";
  std::ofstream(config) << "load-module module-native-protocol-unix socket=" << socket_
                        << " auth-anonymous=1\n"
                        << "load-module module-pipe-sink sink_name=pipe file=" << recorder_->path()
                        << " format=float32le rate=48000 channels=1"
                        << " use_system_clock_for_timing=yes\n"
                        << "set-default-sink pipe\n";
  const std::string log = dir + "/server.log";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
    }
    ::execlp("pulseaudio", "pulseaudio", "-n", "-F", config.c_str(), "--exit-idle-time=-1",
             "--daemonize=no", "--use-pid-file=no", "--disallow-exit", "--log-level=debug",
             "--log-target=stderr", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid_ < 0) {
    failure_ = "cannot fork";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // A child that has exited is reaped here, so pid_ is cleared at once: the number may be
    // reused, and Stop() must not signal it. Status 127 is what the child returns when execlp
    // fails.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                     ? "pulseaudio is not installed"
                     : "pulseaudio ended at start: " + ReadFile(log);
      return;
    }
    if (Accepts(socket_)) {
      running_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  failure_ = "pulseaudio took no connection within 10 s: " + ReadFile(log);
  Stop();
}

PulseServer::~PulseServer() { Stop(); }

// Works from the log on disk, so it can still be asked after the daemon has ended, while the
// directory exists. A log that cannot be opened gives an empty list.
std::vector<std::string> PulseServer::Underruns() const {
  std::vector<std::string> lines;
  std::ifstream log(dir_ + "/server.log");
  for (std::string line; std::getline(log, line);) {
    if (line.find("Underrun on") != std::string::npos ||
        line.find("Implicit underrun of") != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::pair<std::string, std::string>> PulseServer::ClientEnvironment() const {
  return {{"PULSE_SERVER", "unix:" + socket_},
          {"PULSE_SINK", "pipe"},
          {"SDL_AUDIODRIVER", "pulseaudio"}};
}

void PulseServer::UseInThisProcess() const {
  for (const auto& [name, value] : ClientEnvironment()) ::setenv(name.c_str(), value.c_str(), 1);
}

void PulseServer::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Zero means the child still runs. It gets 5 s to obey SIGTERM, then SIGKILL and a blocking
    // wait, so no zombie is left.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Lets Stop() run again from the destructor: kill() with -1 would signal every process it may,
    // and the check above skips it.
    pid_ = -1;
  }
  running_ = false;
}

std::vector<float> PulseServer::StopAndTakeRecording() {
  Stop();
  return recorder_ ? recorder_->Stop() : std::vector<float>{};
}

}  // namespace sound_test
