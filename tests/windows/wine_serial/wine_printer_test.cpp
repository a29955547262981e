// Printer echo under Wine: Ctrl+P (the console's fallback for Ctrl+PrtSc)
// as the run starts, the job sent through Wine's print spooler to the
// default printer, which Wine takes from a private CUPS scheduler whose
// queue's jobs the test reads back.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tests/printer/print_server.h"
#include "tests/support/pty_session.h"
#include "tests/windows/wine/wine_run.h"

namespace {

using testing_support::PrintServer;
using testing_support::PtySession;

constexpr const char* kQueue = "echo";

TEST(WinePrinter, TheMenuAndTheAcceptedAnswerArriveInOneJob) {
  PrintServer server;
  const std::string why = server.Start();
  if (!why.empty()) GTEST_SKIP() << "no print server for this test: " << why;
  ASSERT_TRUE(server.AddQueue(kQueue));
  ASSERT_EQ(server.Run({"lpadmin", "-d", kQueue}), 0);

  testing_support::TempDir dir;
  PtySession pty(wine_test::UnderWine(dir));
  // Once Wine's console has the terminal in raw mode, Ctrl+P reaches it.
  ASSERT_TRUE(pty.WaitUntil([&] { return (pty.Settings().c_lflag & ICANON) == 0; }, 60000));
  pty.Send("\x10");
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; }, 60000))
      << wine_test::Shown(pty);
  pty.Send("x\x7fq\r");  // edited: only the accepted line is printed
  ASSERT_EQ(pty.WaitExit(30000), 0);

  const std::vector<std::string> jobs = server.WaitForJobs(kQueue, 1);
  ASSERT_EQ(jobs.size(), 1u) << "one job, submitted at the end of the run";
  const std::string& job = jobs[0];
  const std::size_t title = job.find("`Tarnwick for NASCAR'\r\n");
  const std::size_t night = job.find("[1]  - Night racing\r\n", title);
  const std::size_t quit = job.find("[Q]  - Quit\r\n", night);
  ASSERT_NE(title, std::string::npos) << job;
  ASSERT_NE(night, std::string::npos) << job;
  ASSERT_NE(quit, std::string::npos) << job;
  EXPECT_TRUE(job.ends_with("\r\n" + std::string(34, ' ') + "? q\r\n")) << job;
}

}  // namespace
