// The frame on the host machine: a fault of the main flow's own arithmetic
// is reported as its run-time error, from the main flow, and one on another
// thread is not the program's failure; a failure leaves the launcher's
// frames by unwinding, so their destructors run before the report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "launcher/main_sequence.h"
#include "machine/posix/posix_machine.h"
#include "runtime/frame/program_frame.h"
#include "runtime/frame/state/break_check.h"
#include "runtime/frame/state/run_time_error.h"
#include "tests/support/temp_dir.h"

namespace {

volatile double g_zero = 0.0;
volatile double g_result = 0.0;

void DivideOnTheMainFlow() {
  g_result = 1.0 / g_zero;
  tarnwick::BreakCheck();
  ::_exit(99);  // the fault was not taken
}

void DivideOnAnotherThread() {
  std::thread([] { g_result = 1.0 / g_zero; }).join();
  tarnwick::BreakCheck();
}

// Writes its mark to standard output as it goes.
struct Marker {
  ~Marker() { (void)!::write(1, "unwound", 7); }
};

void FailInsideAFrame() {
  const Marker marker;
  tarnwick::RaiseError(tarnwick::kDiskFull);
}

// Runs the frame on the host machine with `body` as the launcher, with no
// terminal and standard output into a file; the exit code and the output.
std::pair<int, std::string> RunOnHost(void (*body)()) {
  testing_support::TempDir dir;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    static machine::posix::PosixMachine host;
    tarnwick::StartProgram(tarnwick::kLauncherModule, body);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(dir / "out", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), s.str()};
}

TEST(HostFrame, ADivisionByZeroOfTheMainFlowIsReported) {
  const auto [code, out] = RunOnHost(DivideOnTheMainFlow);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "\r\nDivision by zero in module TRN-WICK at address 1F3A:0000\r\n");
}

TEST(HostFrame, AnotherThreadKeepsTheDefaultRules) {
  const auto [code, out] = RunOnHost(DivideOnAnotherThread);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "");
}

TEST(HostFrame, AFailureUnwindsTheLaunchersFramesBeforeTheReport) {
  const auto [code, out] = RunOnHost(FailInsideAFrame);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "unwound\r\nDisk full in module TRN-WICK at address 1F3A:0000\r\n");
}

}  // namespace
