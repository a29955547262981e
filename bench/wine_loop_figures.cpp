// Figures of the Windows program's waits under Wine, in a pseudo-terminal:
// wake-ups a second of the program's threads at the prompt (where the
// program blinks the prompt's cells), at the key-press wait after a failure
// and at the prompt with standard input a silent pipe; then the time from a
// typed Ctrl+C (Wine's console makes it the console's Ctrl+C event) to the
// break's report at the prompt, at the silent pipe and at the game file's
// lock wait. The break's time includes Wine's console passing the event on.
//
// A wake-up is a wait of the program's that slept and ended: Wine's server,
// started afresh with its requests logged (WINEDEBUG=+server), answers
// such a wait PENDING. Each thread's voluntary context switches (from
// /proc/PID/task/*/status) are printed beside: under Wine every call into
// its server is one, so they count calls as much as wake-ups.
//   wine_loop_figures PATH/tarnwick.exe   (a cross-built tree, its helpers
//                                          and Wine prefix beside it)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/key_press_wait.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::TempDir;

std::string g_exe;
std::string g_tree;

std::vector<std::pair<std::string, std::string>> WineEnvironment() {
  return {{"WINEPREFIX", g_tree + "/wineprefix"},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree,mshtml=;winealsa.drv=d"}};
}

PtyOptions UnderWine(const TempDir& dir) {
  PtyOptions options;
  options.program = TARNWICK_RUN_WINE;
  options.args = {g_exe};
  options.cwd = dir.path();
  options.env = WineEnvironment();
  return options;
}

// Voluntary context switches of each thread, by thread id.
std::map<long, long long> Switches(pid_t pid) {
  std::map<long, long long> out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream status(dir + "/" + e->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        out[std::stol(e->d_name)] = std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  ::closedir(d);
  return out;
}

void Idle(PtySession& pty, int ms) {
  pty.WaitUntil([] { return false; }, ms);
}

// Ends the prefix's Wine server: the next program starts a new one.
void EndServer() {
  const std::string kill = "WINEPREFIX='" + g_tree + "/wineprefix' wineserver -k 2>/dev/null";
  if (std::system(kill.c_str()) != 0) {
    // no server was running
  }
}

// Wine's server started afresh for the run, logging every request to `path`.
struct ServerLog {
  explicit ServerLog(const TempDir& dir) : path(dir / "server.log") { EndServer(); }
  PtyOptions Wrap(PtyOptions options) const {
    std::vector<std::string> args = {"-c", "exec 2>>\"$0\"; exec \"$@\"", path, options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.program = "/bin/sh";
    options.args = args;
    for (auto& [k, v] : options.env) {
      if (k == "WINEDEBUG") v = "+server";
    }
    return options;
  }
  long long Size() const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
  }
  // The waits that slept, by thread id, between the two sizes; the threads
  // are the process's (their server ids found from their first requests).
  std::map<long, long long> SleptWaits(const std::set<long>& tids, long long from,
                                       long long to) const {
    static const std::regex first(
        R"(^([0-9a-f]{4}): init_first_thread\( unix_pid=\d+, unix_tid=(\d+))");
    static const std::regex other(R"(^([0-9a-f]{4}): init_thread\( unix_tid=(\d+))");
    std::map<std::string, long> ids;
    std::map<long, long long> slept;
    std::ifstream log(path);
    long long at = 0;
    for (std::string line; at < to && std::getline(log, line); at += line.size() + 1) {
      std::smatch m;
      if (line.find("init_") != std::string::npos &&
          (std::regex_search(line, m, first) || std::regex_search(line, m, other))) {
        ids[m[1]] = std::stol(m[2]);
      } else if (at >= from && line.find(": select() = PENDING") == 4) {
        const auto id = ids.find(line.substr(0, 4));
        if (id != ids.end() && tids.count(id->second)) ++slept[id->second];
      }
    }
    return slept;
  }
  std::string path;
};

// Wake-ups a second over `seconds`, all threads and each thread that woke.
void PrintWakeUps(const char* what, PtySession& pty, const ServerLog& log, int seconds) {
  Idle(pty, 1500);  // the sound device's close after a second
  const auto a = Switches(pty.pid());
  const long long log_from = log.Size();
  const auto start = Clock::now();
  Idle(pty, seconds * 1000);
  const auto b = Switches(pty.pid());
  const long long log_to = log.Size();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::set<long> tids;
  for (const auto& [tid, n] : b) tids.insert(tid);
  const auto slept = log.SleptWaits(tids, log_from, log_to);
  long long switches = 0, wakes = 0;
  std::string threads;
  for (const auto& [tid, n] : b) {
    const auto was = a.find(tid);
    const long long d = n - (was == a.end() ? 0 : was->second);
    const auto w = slept.find(tid);
    const long long k = w == slept.end() ? 0 : w->second;
    switches += d;
    wakes += k;
    if (d > 0 || k > 0) {
      threads += "    thread " + std::to_string(tid) + ": " + std::to_string(k) + " wake-ups, " +
                 std::to_string(d) + " switches\n";
    }
  }
  std::printf("  %s: %.2f wake-ups/s, %.2f switches/s (%zu threads)\n%s", what,
              static_cast<double>(wakes) / s, static_cast<double>(switches) / s, b.size(),
              threads.c_str());
}

bool AtPrompt(PtySession& pty) {
  return pty.WaitUntil(
      [&] {
        return pty.screen().RowText(13).find('?') != std::string::npos &&
               pty.screen().cursor_visible() && pty.screen().cursor_row() == 13;
      },
      60000);
}

// A FIFO held open for writing and never written: the program's silent pipe.
struct SilentPipe {
  explicit SilentPipe(const TempDir& dir) : path(dir / "pipe") {
    ::mkfifo(path.c_str(), 0600);
    fd = ::open(path.c_str(), O_RDWR);
  }
  ~SilentPipe() {
    if (fd >= 0) ::close(fd);
  }
  std::string path;
  int fd = -1;
};

// hold_file.exe holding the file's lock until its input ends.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      for (const auto& [k, v] : WineEnvironment()) ::setenv(k.c_str(), v.c_str(), 1);
      const std::string helper = g_tree + "/tests/windows/hold_file.exe";
      const std::string name = "Z:" + path;
      ::execl(TARNWICK_RUN_WINE, TARNWICK_RUN_WINE, helper.c_str(), name.c_str(), "lock",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    char buf[64];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    held_ = n > 0 && std::string(buf, static_cast<std::size_t>(n)).starts_with("held");
    ::close(out[0]);
  }
  ~LockHolder() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool held_ = false;
};

// Milliseconds from a typed Ctrl+C to the break's report; nullopt when it
// never came.
std::optional<double> BreakTime(PtySession& pty) {
  Idle(pty, 1500);  // well into the wait
  const std::size_t from = pty.output().size();
  const auto start = Clock::now();
  pty.Send("\x03");
  if (!pty.WaitUntil([&] { return pty.output().find("Break", from) != std::string::npos; },
                     10000)) {
    return std::nullopt;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

enum class Wait { kPrompt, kPipe, kLock };

std::optional<double> BreakAt(Wait wait) {
  TempDir dir;
  std::ofstream(dir / "nascar.exe", std::ios::binary) << std::string(1 << 20, '\0');
  std::optional<SilentPipe> pipe;
  PtyOptions options = UnderWine(dir);
  if (wait == Wait::kPipe) {
    pipe.emplace(dir);
    options.stdin_path = pipe->path;
  }
  std::optional<LockHolder> holder;
  if (wait == Wait::kLock) {
    holder.emplace(dir / "nascar.exe");
    if (!holder->held()) return std::nullopt;
  }
  PtySession pty(options);
  if (wait == Wait::kPipe) {
    if (!pty.WaitUntil([&] { return pty.screen().RowText(13).find('?') != std::string::npos; },
                       60000))
      return std::nullopt;
  } else if (!AtPrompt(pty)) {
    return std::nullopt;
  }
  if (wait == Wait::kPrompt) pty.Send("12");
  if (wait == Wait::kLock) pty.Send("2\r");
  const std::optional<double> ms = BreakTime(pty);
  holder.reset();
  return ms;
}

void PrintBreaks(const char* what, Wait wait, int runs) {
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) {
    if (const auto ms = BreakAt(wait)) v.push_back(*ms);
  }
  std::sort(v.begin(), v.end());
  if (v.empty()) {
    std::printf("  %s: the break was never reported\n", what);
    return;
  }
  std::printf("  %s: min %.1f ms, median %.1f ms, max %.1f ms (%zu of %d runs)\n", what, v.front(),
              v[v.size() / 2], v.back(), v.size(), runs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH/tarnwick.exe\n", argv[0]);
    return 2;
  }
  g_exe = argv[1];
  g_tree = g_exe.substr(0, g_exe.rfind('/'));
  std::printf("%s\nwake-ups over 10 s (threads by id, the main thread first):\n", g_exe.c_str());
  {
    TempDir dir;
    const ServerLog log(dir);
    PtySession pty(log.Wrap(UnderWine(dir)));
    if (AtPrompt(pty)) PrintWakeUps("at the prompt, the program blinks", pty, log, 10);
  }
  {
    TempDir dir;
    const ServerLog log(dir);
    ::mkdir((dir / "nascar.exe").c_str(), 0755);  // a failure: the key-press wait
    PtySession pty(log.Wrap(UnderWine(dir)));
    if (AtPrompt(pty)) {
      pty.Send("2\r");
      if (testing_support::WaitForKeyPressWait(pty, 30000)) {
        PrintWakeUps("at the key-press wait", pty, log, 10);
      }
    }
  }
  {
    TempDir dir;
    const ServerLog log(dir);
    SilentPipe pipe(dir);
    PtyOptions options = UnderWine(dir);
    options.stdin_path = pipe.path;
    PtySession pty(log.Wrap(options));
    if (pty.WaitUntil([&] { return pty.screen().RowText(13).find('?') != std::string::npos; },
                      60000)) {
      PrintWakeUps("at the prompt, input a silent pipe", pty, log, 10);
    } else {
      std::printf("  at the prompt, input a silent pipe: the prompt never came\n");
    }
  }
  std::fflush(stdout);
  // The breaks' times with a server that logs nothing.
  EndServer();
  std::printf("a typed Ctrl+C to the break's report, 5 runs each:\n");
  PrintBreaks("at the prompt", Wait::kPrompt, 5);
  PrintBreaks("at the prompt, input a silent pipe", Wait::kPipe, 5);
  PrintBreaks("at the game file's lock wait", Wait::kLock, 5);
  return 0;
}
