// The launcher on a bare X display (DISPLAY set, no session bus running or
// named), as in an xterm outside a desktop session: its sound's start-up
// leaves no D-Bus session daemon behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

// A virtual X server of the test's own; the server picks a free display.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 3);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      char c[16];
      const ssize_t n = ::read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", empty if the server did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// D-Bus processes (dbus-launch, dbus-daemon) started for this display: the
// display is in their environment, inherited from the program that asked.
std::vector<pid_t> BusProcessesFor(const std::string& display) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  const std::string wanted = "DISPLAY=" + display;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    if (ReadWhole(dir + "/comm").rfind("dbus", 0) != 0) continue;
    const std::string environment = ReadWhole(dir + "/environ");
    std::size_t at = 0;
    while (at < environment.size()) {
      const std::size_t end = environment.find('\0', at);
      if (environment.compare(at, end - at, wanted) == 0) {
        found.push_back(pid);
        break;
      }
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  ::closedir(proc);
  return found;
}

TEST(LauncherOnABareXDisplay, LeavesNoSessionBusBehind) {
  VirtualDisplay x;
  if (x.name().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
  testing_support::TempDir dir;
  std::ofstream(dir / "answer") << "q\r";
  testing_support::PtyOptions options;
  options.cwd = dir.path();
  options.stdin_path = dir / "answer";
  options.env = {
      {"DISPLAY", x.name()}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir / "heard.raw"}};
  options.unset_env.insert(options.unset_env.end(),
                           {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"});
  {
    testing_support::PtySession pty(options);
    ASSERT_EQ(pty.WaitExit(20000), 0) << pty.output();
  }
  // A session bus started for the display outlives the program; whatever is
  // found is ended here, so that a failure leaves nothing behind either.
  const std::vector<pid_t> left = BusProcessesFor(x.name());
  for (const pid_t pid : left) ::kill(pid, SIGTERM);
  EXPECT_TRUE(left.empty()) << left.size() << " D-Bus process(es) left running, pid "
                            << left.front();
}

}  // namespace
