// One run of the built program at a terminal under valgrind's memcheck: an
// answer that patches the game file and sounds the engine start, with no
// error and no suppression.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/emulation.h"
#include "tests/support/file_contents.h"
#include "tests/support/pty_run.h"
#include "tests/support/sanitizers.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::PtySession;

constexpr bool kSanitized = testing_support::kAddressSanitized || testing_support::kThreadSanitized;

constexpr const char* kValgrind = "/usr/bin/valgrind";
constexpr int kErrorExit = 99;

TEST(Memcheck, ARunAtATerminalHasNoError) {
  if (kSanitized) GTEST_SKIP() << "memcheck runs on the plain build only";
  if (::access(kValgrind, X_OK) != 0) GTEST_SKIP() << "no valgrind";
  if (testing_support::kCrossBuilt) GTEST_SKIP() << "valgrind runs the machine's own programs";
  PtyOptions options;
  options.program = kValgrind;
  options.args = {"-q", "--error-exitcode=" + std::to_string(kErrorExit), TARNWICK_BINARY};
  PtyRun run(options);
  PtySession& pty = run.pty;
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; }, 60000))
      << pty.output();
  pty.Send("2\r");
  EXPECT_EQ(pty.WaitExit(120000), 0) << pty.output();
  EXPECT_EQ(testing_support::ReadFile(run.dir / "NASCAR.EXE").substr(994440, 9), "snowy.pcx");
}

}  // namespace
