/*
 * Runs a test body in a forked child, so that the mounts and namespaces it changes do not touch
 * the test process, and brings the outcome back through a pipe. The child gathers named values and
 * sends them all at once when the body returns, skips or fails. The parent reads until the pipe
 * closes or the time is up, reaps the child, and only then decodes the report into a result. A
 * body that mounts anything has to call PrivateMounts first, or the mounts are made in the
 * namespace shared with the parent.
 */
#include "tests/files/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "machine/posix/system/posix_file_system.h"
#include "machine/sim/sim_machine.h"
#include "tests/support/sim_program.h"

namespace files_test {
namespace {

// The pipe's write end, set in the child after the fork; in the parent it stays -1.
int g_report_fd = -1;

// A length that stands for "no value", so a missing file and an empty one (length 0) stay apart in
// the report.
constexpr std::uint32_t kAbsent = 0xFFFFFFFF;

// Writes the length in the machine's own byte order, then the bytes: "out" becomes a four-byte 3
// and three letters. Both ends are the same process image, so the order agrees.
void PutString(std::string& buf, const std::optional<std::string>& s) {
  const std::uint32_t n = s ? static_cast<std::uint32_t>(s->size()) : kAbsent;
  buf.append(reinterpret_cast<const char*>(&n), sizeof n);
  if (s) buf += *s;
}

// Moves `at` past the string it read; returns false when the buffer ends before the length or the
// bytes are complete.
bool GetString(const std::string& buf, std::size_t& at, std::optional<std::string>& s) {
  std::uint32_t n;
  if (at + sizeof n > buf.size()) return false;
  std::memcpy(&n, buf.data() + at, sizeof n);
  at += sizeof n;
  if (n == kAbsent) {
    s.reset();
    return true;
  }
  if (at + n > buf.size()) return false;
  s = buf.substr(at, n);
  at += n;
  return true;
}

// Ends with _exit, so the exit handlers and stdio buffers inherited from the parent do not run or
// flush a second time. The status is 0 even for a failure, which travels in the report.
[[noreturn]] void SendAndExit(const std::map<std::string, std::optional<std::string>>& values) {
  std::string buf;
  for (const auto& [key, value] : values) {
    PutString(buf, key);
    PutString(buf, value);
  }
  const char* p = buf.data();
  std::size_t left = buf.size();
  // A pipe may take only part of a long report, so the rest is offered again.
  while (left > 0) {
    const ssize_t n = ::write(g_report_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::_exit(0);
}

// The kernel takes an ID map in a single write, so a short write counts as failure and is not
// continued.
bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

}  // namespace

// Does not return to the body; values noted so far are still sent.
void Child::Skip(const std::string& why) {
  values["skip"] = why;
  SendAndExit(values);
}

void Child::Fail(const std::string& what) {
  values["failure"] = what;
  SendAndExit(values);
}

// errno is read here, so no other call may come between the one being checked and this.
void Child::Check(bool ok, const std::string& what) {
  if (!ok) Fail(what + ": " + std::strerror(errno));
}

void Child::PrivateMounts() {
  if (::geteuid() == 0) {
    Check(::unshare(CLONE_NEWNS) == 0, "unshare(CLONE_NEWNS)");
  } else {
    // Read before unshare: in the new user namespace the IDs are unmapped until the maps are
    // written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      Skip(std::string("neither root nor user namespaces: ") + std::strerror(errno));
    }
    // Without privileges, gid_map can be written only after setgroups is denied. This result is
    // not checked, the gid_map write below is.
    WriteProcFile("/proc/self/setgroups", "deny");
    // With uid 1000 the text is "0 1000 1": one ID, 0 inside, stands for 1000 outside.
    Check(WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1"), "uid_map");
    Check(WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"), "gid_map");
  }
  // Stops mounts made here from propagating to the namespace the child came from.
  Check(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private mounts");
}

void Child::MountTmpfs(const std::string& dir, const std::string& options) {
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    Skip("cannot mount tmpfs (" + options + "): " + std::strerror(errno));
  }
}

void Child::RemountReadOnly(const std::string& dir) {
  Check(::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0,
        "remount read-only");
}

// The machine is simulated but the files are the real disk's. The "exit" value set last also tells
// RunInChild that the run was completed.
void Child::RunLauncher(const std::string& answer) {
  machine::sim::SimMachine sim;
  machine::posix::PosixFileSystem disk;
  sim.machine.files = &disk;
  sim.streams.input_is_console = false;
  sim.streams.output_is_console = false;
  sim.streams.in = answer + "\r";
  const int code = testing_support::RunLauncherOnSim(sim);
  values["out"] = sim.streams.out;
  values["exit"] = std::to_string(code);
}

// A file that cannot be opened is kept as an absent value; the "file:" prefix keeps keys clear of
// "out", "exit" and the like.
void Child::Keep(const std::string& key, const std::string& path) {
  values["file:" + key] = ReadFile(path);
}

void Child::Note(const std::string& key, const std::string& value) { values[key] = value; }

// Returns a reference, hence the static empty value. A key never kept and a file that was missing
// look the same.
const std::optional<std::string>& ChildResult::File(const std::string& key) const {
  static const std::optional<std::string> none;
  const auto it = values.find("file:" + key);
  return it == values.end() ? none : it->second;
}

ChildResult RunInChild(const std::function<void(Child&)>& body, int timeout_ms) {
  ChildResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.failure = "pipe";
    return result;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.failure = "fork";
    return result;
  }
  if (pid == 0) {
    ::close(fds[0]);
    g_report_fd = fds[1];
    Child child;
    body(child);
    SendAndExit(child.values);
  }
  ::close(fds[1]);

  // Read before waitpid: a child with a report larger than the pipe holds would block in write and
  // never exit. End of file comes because the parent has closed its own write end.
  std::string buf;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool hung = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char chunk[65536];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // Without the kill, waitpid would wait for the hung child without limit.
  if (hung) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested before the signal, or the SIGKILL sent above would be reported as the cause.
  if (hung) {
    result.failure = "the case hung for " + std::to_string(timeout_ms) + " ms";
    return result;
  }
  if (WIFSIGNALED(status)) {
    result.failure = std::string("killed by signal ") + ::strsignal(WTERMSIG(status));
    return result;
  }

  std::size_t at = 0;
  while (at < buf.size()) {
    std::optional<std::string> key, value;
    if (!GetString(buf, at, key) || !GetString(buf, at, value) || !key) {
      result.failure = "garbled report from the child";
      return result;
    }
    result.values[*key] = value;
  }
  auto take = [&](const char* key, std::string& into) {
    const auto it = result.values.find(key);
    if (it != result.values.end() && it->second) into = *it->second;
  };
  take("skip", result.skip);
  take("failure", result.failure);
  // A body that returns without RunLauncher, a skip or a failure lands here, as "exit" was never
  // set.
  if (result.skip.empty() && result.failure.empty() && result.values.count("exit") == 0) {
    result.failure =
        "the child ended without its report, exit status " + std::to_string(WEXITSTATUS(status));
  }
  take("out", result.out);
  std::string code;
  take("exit", code);
  if (!code.empty()) result.exit_code = std::atoi(code.c_str());
  return result;
}

// If mkdtemp fails, `path_` stays empty and the destructor removes nothing. mkdtemp makes the
// directory 0700; the chmod lets other users enter.
TempDir::TempDir() {
  char tmpl[] = "/tmp/tarnwick-files-XXXXXX";
  if (::mkdtemp(tmpl)) {
    path_ = tmpl;
    ::chmod(path_.c_str(), 0755);
  }
}

TempDir::~TempDir() {
  if (!path_.empty() && std::system(("rm -rf '" + path_ + "'").c_str()) != 0) return;
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(f);
}

// nullopt means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace files_test
