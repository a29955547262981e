// Printer echo end to end: the program in a pseudo-terminal, Ctrl+P (the
// terminal's Ctrl+PrtSc) pressed during the start beeps, and a private print
// service whose queue's jobs the test reads back.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/printer/print_server.h"
#include "tests/support/key_press_wait.h"
#include "tests/support/pty_run.h"

namespace {

using testing_support::PrintServer;
using testing_support::PtyRun;
using testing_support::PtySession;

constexpr const char* kQueue = "echo";

class PrinterEchoTerminal : public testing::Test {
 protected:
  void SetUp() override {
    const std::string why = server_.Start();
    if (!why.empty()) GTEST_SKIP() << "no print server for this test: " << why;
    ASSERT_TRUE(server_.AddQueue(kQueue));
    ASSERT_EQ(server_.Run({"lpadmin", "-d", kQueue}), 0);
  }
  // Starts the program (it inherits the print service's address) and
  // presses Ctrl+P once it has the terminal.
  void StartWithEcho() {
    run_ = std::make_unique<PtyRun>();
    PtySession& pty = run_->pty;
    ASSERT_TRUE(pty.WaitUntil([&] { return (pty.Settings().c_lflag & ICANON) == 0; }));
    pty.Send("\x10");
  }
  std::string Screen() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += run_->pty.screen().RowText(r) + "\n";
    return s;
  }

  PrintServer server_;
  std::unique_ptr<PtyRun> run_;
};

// CUPS's client library and the libraries under it are loaded only when
// something is printed: a run at its prompt has none of them mapped.
TEST(PrinterEchoLibrary, ARunThatHasNotPrintedMapsNoLibcups) {
  PtyRun run;
  PtySession& pty = run.pty;
  ASSERT_TRUE(pty.WaitUntil(
      [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; }));
  std::ifstream maps("/proc/" + std::to_string(pty.pid()) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  ASSERT_NE(text.str().find("libc.so"), std::string::npos) << "the run's own mappings";
  EXPECT_EQ(text.str().find("libcups.so"), std::string::npos);
  EXPECT_EQ(text.str().find("libgnutls.so"), std::string::npos);
  pty.Send("q\r");
  EXPECT_EQ(pty.WaitExit(), 0);
}

TEST_F(PrinterEchoTerminal, TheMenuAndTheAcceptedAnswerArriveInOrder) {
  StartWithEcho();
  PtySession& pty = run_->pty;
  ASSERT_TRUE(pty.WaitUntil([&] {
    return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13;
  })) << Screen();
  pty.Send("x\x7fq\r");  // edited: only the accepted line is printed
  ASSERT_EQ(pty.WaitExit(), 0);
  const std::vector<std::string> jobs = server_.WaitForJobs(kQueue, 1);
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

TEST_F(PrinterEchoTerminal, AStoppedPrintServiceEndsTheRunWithItsReport) {
  server_.Kill();
  StartWithEcho();
  PtySession& pty = run_->pty;
  ASSERT_TRUE(pty.WaitUntil([&] { return Screen().find("Device timeout") != std::string::npos; }))
      << Screen();
  ASSERT_TRUE(testing_support::EndKeyPressWait(pty, "k")) << Screen();
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_NE(Screen().find("Device timeout in module TRN-WICK"), std::string::npos) << Screen();
}

// The job goes to a service that takes nothing:
// a request to end gives the wait up long before the service's own bound
// (10 s), and the run dies by the signal.
TEST_F(PrinterEchoTerminal, ARequestToEndCutsTheJobAFrozenServiceIsNotTaking) {
  StartWithEcho();
  PtySession& pty = run_->pty;
  ASSERT_TRUE(pty.WaitUntil([&] {
    return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13;
  })) << Screen();
  server_.Freeze();
  pty.Send("q\r");
  pty.WaitUntil([] { return false; }, 500);  // the job's request is waiting now
  ASSERT_EQ(::kill(pty.pid(), SIGTERM), 0);
  EXPECT_EQ(pty.WaitExit(5000), std::nullopt);
  EXPECT_EQ(pty.end_signal(), SIGTERM) << "ended by the request, not left waiting";
}

// A break while printer echo is on, at the prompt or while the job of a
// quit run waits, with the print service taking nothing: the break gives the
// wait up long before the service's own bound (10 s).
class PrinterEchoBreak : public PrinterEchoTerminal,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(PrinterEchoBreak, CutsTheJobAFrozenServiceIsNotTaking) {
  StartWithEcho();
  PtySession& pty = run_->pty;
  ASSERT_TRUE(pty.WaitUntil([&] {
    return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13;
  })) << Screen();
  server_.Freeze();
  pty.Send(GetParam());
  pty.WaitUntil([] { return false; }, 300);
  pty.Send("\x03");
  // Keys for the key-press waits, well within the service's bound.
  for (int i = 0; i < 10 && !pty.WaitExit(500).has_value(); ++i) pty.Send(" ");
  EXPECT_TRUE(pty.WaitExit(0).has_value()) << Screen();
  if (std::string_view(GetParam()).empty()) {
    EXPECT_NE(Screen().find("*Break*"), std::string::npos) << "the break at the prompt";
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, PrinterEchoBreak, ::testing::Values("", "q\r"));

}  // namespace
