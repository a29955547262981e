// The system calls a run of the built program makes on the game file, seen
// through strace (bench/strace_game_file.sh): the disk operating system's
// sequence and nothing more.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/emulation.h"
#include "tests/support/sanitizers.h"

namespace {

const std::string kScript = STRACE_GAME_FILE;

// The calls of each case, by name only ("openat", "lseek", ...).
std::map<std::string, std::vector<std::string>> Trace(const std::string& answer) {
  std::map<std::string, std::vector<std::string>> cases;
  const std::string command = "'" + kScript + "' '" + TARNWICK_BINARY + "' '" + answer + "' 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return cases;
  std::array<char, 4096> buf;
  std::string current;
  while (std::fgets(buf.data(), buf.size(), p)) {
    const std::string line(buf.data());
    if (line.rfind("== ", 0) == 0) {
      current = line.substr(3, line.find(' ', 3) - 3);
      cases[current];
    } else if (!current.empty() && line.find('(') != std::string::npos &&
               line.rfind("--", 0) != 0) {
      std::string name = line.substr(0, line.find('('));
      // One name for each call whatever the processor (the 32-bit ones
      // have their own calls for 64-bit offsets and file status).
      static const std::map<std::string, std::string> kSameCall{{"fstat", "newfstatat"},
                                                                {"fstat64", "newfstatat"},
                                                                {"statx", "newfstatat"},
                                                                {"fcntl64", "fcntl"},
                                                                {"_llseek", "lseek"}};
      if (const auto same = kSameCall.find(name); same != kSameCall.end()) name = same->second;
      cases[current].push_back(name);
    }
  }
  ::pclose(p);
  return cases;
}

using Calls = std::vector<std::string>;

const Calls kOpenExisting{"getcwd", "openat", "newfstatat", "fcntl"};
const Calls kReadDirectory{"openat", "newfstatat", "getdents64", "getdents64", "close"};
const Calls kThreeWrites{"lseek", "write", "lseek", "write", "lseek", "write"};
// The close makes the bytes durable first, as the disk operating system's did.
const Calls kClose{"fdatasync", "close"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(GameFileSystemCalls, OneRunMakesTheSequenceAndNothingMore) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  const auto cases = Trace("2");
  if (cases.empty() || cases.at("upper-case-file").empty()) {
    GTEST_SKIP() << "strace could not trace the program here";
  }
  // The name as the disk operating system spelled it: the sequence itself,
  // with the lock that keeps a second run out (fcntl).
  EXPECT_EQ(cases.at("upper-case-file"), Join({kOpenExisting, kThreeWrites, kClose}));
  // Another letter case: the directory is read once to find it.
  EXPECT_EQ(cases.at("lower-case-file"), Join({{"getcwd", "openat"},
                                               kReadDirectory,
                                               {"openat", "newfstatat", "fcntl"},
                                               kThreeWrites,
                                               kClose}));
  // No file: looked for, created, closed, opened again.
  EXPECT_EQ(cases.at("no-file"), Join({{"getcwd", "openat"},
                                       kReadDirectory,
                                       kReadDirectory,
                                       {"openat"},
                                       kClose,
                                       {"openat", "newfstatat", "fcntl"},
                                       kThreeWrites,
                                       kClose}));
}

TEST(GameFileSystemCalls, QuittingOpensAndClosesOnly) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  const auto cases = Trace("q");
  if (cases.empty() || cases.at("upper-case-file").empty()) {
    GTEST_SKIP() << "strace could not trace the program here";
  }
  EXPECT_EQ(cases.at("upper-case-file"), Join({kOpenExisting, kClose}));
}

// The disk refusing the bytes at the close (the sync fails) is the close's
// error, reported as the run's failure; the closing text never comes.
TEST(GameFileSystemCalls, ASyncFailureIsTheClosesError) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  const struct {
    const char* error;
    const char* report;
  } cases[] = {{"EIO", "Device I/O error in line 100"}, {"ENOSPC", "Disk full in line 100"}};
  for (const auto& c : cases) {
    char dir[] = "/tmp/tarnwick-sync-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::string command =
        "cd '" + d + "' && head -c 1048576 /dev/zero > NASCAR.EXE && printf '2\\r' | setsid " +
        "strace -f -qq -o /dev/null -e trace=fdatasync -e inject=fdatasync:error=" + c.error +
        ":when=1 '" + TARNWICK_BINARY + "' 2>&1; rm -rf '" + d + "'";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf;
    while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    ::pclose(p);
    EXPECT_NE(out.find(c.report), std::string::npos) << c.error << ":\n" << out;
    EXPECT_EQ(out.find("Start Your Engines"), std::string::npos) << c.error;
  }
}

// A sample of the system-call sweep (bench/syscall_sweep.sh): the game
// file's first seek, write and close failing each give the run the right
// outcome, and no row crashes.
TEST(GameFileSystemCalls, ASampleOfTheSweepHasTheRightOutcomes) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  // The rows name the n-th call of the machine's own plain build: the
  // address sanitizer's runtime, and a program for another processor, make
  // other calls (or the same under other names) before the game file's.
  if (testing_support::kAddressSanitized || testing_support::kCrossBuilt) {
    GTEST_SKIP() << "the sample's call numbers are the plain build's";
  }
  const std::string command = "SWEEP_ROWS='lseek:EIO close:EIO,EINTR write:ENOSPC' '" +
                              std::string(SYSCALL_SWEEP) + "' '" + TARNWICK_BINARY + "' 2 1 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::map<std::string, std::string> outcome;  // "call error" to its outcome
  std::array<char, 4096> buf;
  while (std::fgets(buf.data(), buf.size(), p)) {
    std::istringstream line(buf.data());
    std::string call, n, error, rest;
    line >> call >> n >> error;
    std::getline(line, rest);
    rest.erase(0, rest.find_first_not_of(' '));
    outcome[call + " " + error] = rest.substr(0, rest.rfind(','));  // the time left out
  }
  ::pclose(p);
  EXPECT_EQ(outcome["lseek EIO"], "report: Bad record number");
  EXPECT_EQ(outcome["close EIO"], "report: Device I/O error");
  EXPECT_EQ(outcome["close EINTR"], "normal") << "Linux has released the descriptor";
  // The first write is the program's own output, redirected: no failure.
  EXPECT_EQ(outcome["write ENOSPC"], "normal");
}

}  // namespace
