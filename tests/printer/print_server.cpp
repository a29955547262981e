/*
 * Runs a private cupsd out of a scratch directory and drives it with the ordinary CUPS commands.
 * Start writes the configuration and the shell backend, spawns the scheduler, waits until its
 * socket takes a connection, and then sets the environment that the commands spawned by Run
 * inherit, so it must succeed before queues are added or asked about. A queue is a folder under
 * out/: the backend renames finished documents into it, WaitForJobs polls it, and a "reason" file
 * there makes the backend fail. pid_ is positive while there is a scheduler to signal and reap.
 */
#include "tests/printer/print_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/file_contents.h"

extern char** environ;

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Bounds for the scheduler's own work (starting, printing a job); generous
// so that a loaded machine only makes the test slower.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr auto kPollStep = std::chrono::milliseconds(20);
constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kCupsLib = "/usr/lib/cups";

// Prints each job's document into the folder its device URI names, as
// job-ID; with a reason in that folder's "reason" file it reports that
// state and stops the queue instead.
constexpr const char* kBackend = R"sh(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Job capture"'; exit 0; fi
dir=${DEVICE_URI#capture:}
if [ -s "$dir/reason" ]; then echo "STATE: +$(cat "$dir/reason")" >&2; exit 4; fi
if [ $# -ge 6 ]; then cat "$6" > "$dir/$1.part"; else cat > "$dir/$1.part"; fi
mv "$dir/$1.part" "$dir/job-$1"
)sh";

// Replaces the file's contents. The separate chmod makes the mode exact whatever the umask, which
// the backend script needs to be executable by lp.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

using testing_support::ReadFile;

// Connects and hangs up at once. True means the socket is being listened on, not that the
// scheduler answers requests.
bool Accepts(const std::string& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // copy() adds no terminator; the zeroed struct and the byte held back supply it.
  socket_path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Tests pred before the clock, so a condition that already holds costs no sleep. The bound is
// checked only between calls, so a slow pred can overrun it.
template <typename Pred>
bool WaitFor(Pred pred) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

// Spawns argv with standard output and error into `log_fd`.
pid_t Spawn(const std::vector<std::string>& argv, int log_fd) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow argv's strings, which outlive the spawn call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicates lose close-on-exec, so the child keeps 1 and 2 while log_fd itself closes in
  // it.
  posix_spawn_file_actions_adddup2(&actions, log_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

// This body runs before dir_ is destroyed, so the scheduler is gone before its scratch directory
// object is.
PrintServer::~PrintServer() { Kill(); }

std::string PrintServer::Start(const std::string& extra_config) {
  if (::geteuid() != 0) return "cupsd runs its backends as user lp only when started as root";
  if (!::getpwnam("lp")) return "no user lp to run the print backends";
  if (::access(kCupsd, X_OK) != 0) return "no cupsd (Debian package cups-daemon)";
  if (dir_.path().empty()) return "no scratch directory";

  // The scheduler's user (lp) reaches the backend and the job folders.
  const std::string& d = dir_.path();
  ::chmod(d.c_str(), 0755);
  for (const char* sub : {"spool", "cache", "state", "conf", "log", "tmp", "out", "sbin"}) {
    fs::create_directories(d + "/" + sub);
  }
  ::chmod((d + "/out").c_str(), 0755);
  // ServerBin names one directory for all helper programs, so cupsd's own are copied in beside the
  // test backend.
  std::error_code error;
  for (const char* part : {"daemon", "notifier"}) {
    fs::copy(std::string(kCupsLib) + "/" + part, d + "/sbin/" + part,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) return "cannot copy " + std::string(kCupsLib) + "/" + part + ": " + error.message();
  }
  fs::create_directories(d + "/sbin/backend");
  // CUPS picks a backend by the URI's scheme: the file name must match the "capture:" that
  // AddQueue writes.
  WriteFile(d + "/sbin/backend/capture", kBackend, 0755);

  socket_ = d + "/cups.sock";
  // extra_config comes after the closed Location block, so its lines are read at the top level.
  WriteFile(d + "/cupsd.conf", "Listen " + socket_ +
                                   "\nBrowsing No\nWebInterface No\nLogLevel info\n"
                                   "<Location />\n  Allow all\n</Location>\n" +
                                   extra_config);
  WriteFile(d + "/cups-files.conf",
            "RequestRoot " + d + "/spool\nCacheDir " + d + "/cache\nStateDir " + d +
                "/state\nServerRoot " + d + "/conf\nTempDir " + d + "/tmp\nAccessLog " + d +
                "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                "/log/page_log\nUser lp\nGroup lp\nServerBin " + d + "/sbin\n");

  const int log_fd = ::open((d + "/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  // With -f cupsd stays in the foreground, so pid_ is the scheduler itself and not a parent that
  // has already exited.
  pid_ = Spawn({kCupsd, "-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"}, log_fd);
  ::close(log_fd);
  if (pid_ < 0) return "cupsd could not be started";

  // Remembers that waitpid has reaped the child, since a later waitpid could not report it again.
  bool exited = false;
  WaitFor([&] {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) exited = true;
    return exited || Accepts(socket_);
  });
  if (exited || !Accepts(socket_)) {
    // A reaped pid may be reused by the system, so it is forgotten. After a mere timeout pid_
    // stays, and Kill still ends the process.
    if (exited) pid_ = -1;
    return "cupsd did not start: " + ReadFile(d + "/cupsd.out") + ReadFile(d + "/log/error_log");
  }

  // This process and the commands it runs print here, and nothing of the
  // user's own choice of destination applies.
  ::setenv("CUPS_SERVER", socket_.c_str(), 1);
  ::setenv("HOME", d.c_str(), 1);
  ::setenv("CUPS_SERVERROOT", (d + "/conf").c_str(), 1);
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
  return {};
}

// Reaps the scheduler as well, so no zombie remains and a second call does nothing.
void PrintServer::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// pid_ stays set, so running() remains true; Kill still works because SIGKILL ends a stopped
// process too.
void PrintServer::Freeze() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

// Reads to end of file before waiting, since a command with more output than the pipe holds would
// otherwise block for good. The parent's write end must be closed first, or that end of file never
// comes. Gives -1 when the command cannot be spawned or dies by a signal.
int PrintServer::Run(const std::vector<std::string>& argv, std::string* output) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(argv, fds[1]);
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(n));
  ::close(fds[0]);
  if (output) *output = text;
  if (pid < 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Needs a successful Start, which has checked that user lp exists. The folder goes to lp before
// the queue is made, because the backend writes there as that user.
bool PrintServer::AddQueue(const std::string& queue) {
  const std::string folder = dir_.path() + "/out/" + queue;
  fs::create_directories(folder);
  if (::chown(folder.c_str(), ::getpwnam("lp")->pw_uid, ::getpwnam("lp")->pw_gid) != 0)
    return false;
  // -E after -p enables the queue and accepts jobs; placed before it, it would ask for encryption.
  return Run({"lpadmin", "-p", queue, "-E", "-v", "capture:" + folder}) == 0;
}

// The backend tests for a non-empty file, so an empty reason leaves the queue printing. The folder
// must already exist from AddQueue.
void PrintServer::FailQueue(const std::string& queue, const std::string& reason) {
  WriteFile(dir_.path() + "/out/" + queue + "/reason", reason);
}

std::vector<std::string> PrintServer::WaitForJobs(const std::string& queue, std::size_t count) {
  const std::string folder = dir_.path() + "/out/" + queue;
  std::vector<std::pair<long, std::string>> jobs;
  WaitFor([&] {
    // Each poll lists the folder afresh, so a job is not counted twice.
    jobs.clear();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename();
      // Skips "reason" and unfinished files such as 12.part; the backend renames a document to
      // job-12 only once it is written.
      if (name.rfind("job-", 0) == 0) jobs.emplace_back(std::atol(name.c_str() + 4), name);
    }
    return jobs.size() >= count;
  });
  // Sorts by the number, so job-9 comes before job-10, which plain name order would reverse.
  std::sort(jobs.begin(), jobs.end());
  std::vector<std::string> documents;
  documents.reserve(jobs.size());
  for (const auto& job : jobs) documents.push_back(ReadFile(folder + "/" + job.second));
  return documents;
}

// Counts lines, as lpstat -o prints one for each job; an empty listing gives 0.
int PrintServer::JobsKnown(const std::string& which) {
  std::string listing;
  if (Run({"lpstat", "-W", which, "-o"}, &listing) != 0) return -1;
  return static_cast<int>(std::count(listing.begin(), listing.end(), '\n'));
}

// Reads the state from lpstat's wording. A failed lpstat counts as not stopped yet and is tried
// again.
bool PrintServer::WaitUntilStopped(const std::string& queue) {
  return WaitFor([&] {
    std::string state;
    return Run({"lpstat", "-p", queue}, &state) == 0 &&
           state.find(" disabled ") != std::string::npos;
  });
}

}  // namespace testing_support
