// The host's printer against a real CUPS scheduler started by the test.
#include "machine/posix/printer/cups_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/printer/print_server.h"
#include "tests/support/temp_dir.h"

namespace {

using machine::PrinterFault;
using machine::posix::CupsLibrary;
using machine::posix::CupsPrinter;
using testing_support::PrintServer;

// Prints through CupsPrinter to a scheduler that the fixture starts, and compares the jobs that
// arrive, byte for byte, with what was written. A job begins with the first Write and ends with
// Submit. A destination that cannot take it is reported by that first Write, or by Submit if the
// trouble came in between, and the failed job is dropped. The parameterised suites put the
// service, the environment or the queue into a given state and name the fault or the queue
// expected. Several tests also check that nothing reaches standard error.
constexpr const char* kQueue = "desk";

// Collects what is written to standard error while it lives.
class StderrCapture {
 public:
  // Works on descriptor 2 itself, so it also catches what C libraries and child processes that
  // inherit it write, not just std::cerr. The original is kept as a duplicate to be put back
  // later.
  StderrCapture() {
    saved_ = ::dup(2);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() { Restore(); }
  // Puts standard error back before reading, so the capture ends here: call it after the last
  // write of interest. A second call reads the same text again.
  std::string Text() {
    Restore();
    std::ifstream in(path_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  // Runs from Text and again from the destructor. Setting saved_ to -1 makes the second run do
  // nothing; otherwise it would use a descriptor number that is already closed and may belong to
  // another file.
  void Restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  // Must stay declared before path_, whose initialiser uses it; members are initialised in the
  // order of their declaration.
  testing_support::TempDir dir_;
  std::string path_ = dir_ / "stderr";
  int saved_ = -1;
};

// SetDefault and reply_seconds are public because the arrange functions in the case tables are not
// members and reach the fixture through a reference.
class CupsPrinterTest : public testing::Test {
 public:
  // A failed ASSERT_EQ returns only from this function. The calling test goes on, with the failure
  // recorded.
  void SetDefault(const std::string& queue) { ASSERT_EQ(server_.Run({"lpadmin", "-d", queue}), 0); }

  // A hung service is given up after this; a live one answers well within it.
  double reply_seconds = CupsPrinter::kReplySeconds;

 protected:
  // Extra lines for the scheduler's configuration. SetUp runs after the whole object is built, so
  // an override in a derived fixture is the one it calls.
  virtual std::string ServerConfig() { return {}; }
  // A machine where the scheduler cannot start skips these tests instead of failing them. The
  // queue is added but not made the default, so a test that prints on it calls SetDefault first,
  // and the NoDefaultDestination case relies on that.
  void SetUp() override {
    const std::string why = server_.Start(ServerConfig());
    if (!why.empty()) GTEST_SKIP() << "no print server for this test: " << why;
    ASSERT_TRUE(server_.AddQueue(kQueue));
  }

  PrintServer server_;
};

// The bytes written are code page 437 and the job is UTF-8: \xC9 arrives as ╔, \x82 as é and \x9C
// as £. The 5 after the pound sign is spelled \x35 because a hex escape takes in every hex digit
// that follows it, so "\x9C5" would be a single escape.
TEST_F(CupsPrinterTest, JobArrivesAsUtf8TextInOrder) {
  SetDefault(kQueue);
  CupsPrinter printer(server_.socket());
  // A boxed line of the menu, an accented line, a tab, a backspace and a
  // form feed, the way the console writes them: piece by piece.
  const std::vector<std::string> pieces = {"\xC9\xCD\xCD\xBB",
                                           "\r\n",
                                           "\xBA",
                                           "Caf\x82 M\x81ller \x9C\x35",
                                           "\xBA\r\n",
                                           "\xC8\xCD\xCD\xBC\r\n",
                                           "a\tb\bc\x0C",
                                           "\x01\x1B\x7F\xFE\r\n"};
  StderrCapture stderr_capture;
  for (const std::string& piece : pieces) EXPECT_EQ(printer.Write(piece), PrinterFault::kNone);
  EXPECT_EQ(printer.Submit(), PrinterFault::kNone);
  EXPECT_EQ(stderr_capture.Text(), "");

  const std::vector<std::string> jobs = server_.WaitForJobs(kQueue, 1);
  ASSERT_EQ(jobs.size(), 1u);
  // Tab, backspace, form feed, CR and LF pass through as controls. The other low codes print as
  // their glyphs: \x01 as ☺ and \x1B as ←, so an escape byte does not reach the job as a control.
  EXPECT_EQ(jobs[0],
            "╔══╗\r\n"
            "║Café Müller £5║\r\n"
            "╚══╝\r\n"
            "a\tb\bc\f"
            "☺←⌂■\r\n");
}

// Four submits give two jobs, since the first and the last have nothing written before them. The
// second job shows that a Write never ends a job, with or without a line end.
TEST_F(CupsPrinterTest, EachSubmitIsAJobOfItsOwn) {
  SetDefault(kQueue);
  CupsPrinter printer(server_.socket());
  EXPECT_EQ(printer.Submit(), PrinterFault::kNone);  // nothing written: no job
  EXPECT_EQ(printer.Write("first\r\n"), PrinterFault::kNone);
  EXPECT_EQ(printer.Submit(), PrinterFault::kNone);
  EXPECT_EQ(printer.Write("second"), PrinterFault::kNone);
  EXPECT_EQ(printer.Write("\r\n"), PrinterFault::kNone);
  EXPECT_EQ(printer.Submit(), PrinterFault::kNone);
  EXPECT_EQ(printer.Submit(), PrinterFault::kNone);

  const std::vector<std::string> jobs = server_.WaitForJobs(kQueue, 2);
  EXPECT_EQ(jobs, (std::vector<std::string>{"first\r\n", "second\r\n"}));
  EXPECT_EQ(server_.JobsKnown(), 2);
}

// How the print service stands when a job begins, and the fault the
// first write of the job answers.
struct NoPrinterCase {
  const char* name;
  // A plain function pointer, so the lambdas in the tables cannot capture and act only through
  // their two arguments.
  void (*arrange)(CupsPrinterTest& test, PrintServer& server);
  // The suite that breaks things after the first write uses the same field for the answer expected
  // from Submit.
  PrinterFault at_write;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages rather
// than the bytes of the struct.
void PrintTo(const NoPrinterCase& c, std::ostream* os) { *os << c.name; }

class CupsPrinterNotThereTest : public CupsPrinterTest,
                                public testing::WithParamInterface<NoPrinterCase> {};

// The arrangement has to come before the printer is built, because the constructor takes
// reply_seconds and the hung case shortens it.
TEST_P(CupsPrinterNotThereTest, FirstWriteReportsItAndNothingIsKept) {
  GetParam().arrange(*this, server_);
  CupsPrinter printer(server_.socket(), reply_seconds);
  StderrCapture stderr_capture;
  EXPECT_EQ(printer.Write("lost\r\n"), GetParam().at_write);
  EXPECT_EQ(printer.Submit(), PrinterFault::kNone);  // the failed job was dropped
  EXPECT_EQ(stderr_capture.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CupsPrinterNotThereTest,
    testing::Values(NoPrinterCase{"NoDefaultDestination", [](CupsPrinterTest&, PrintServer&) {},
                                  PrinterFault::kNotReady},
                    NoPrinterCase{
                        "DefaultNamesNoQueue",
                        [](CupsPrinterTest&, PrintServer&) { ::setenv("LPDEST", "gone", 1); },
                        PrinterFault::kNotReady},
                    NoPrinterCase{"PrintServiceKilled",
                                  [](CupsPrinterTest& t, PrintServer& s) {
                                    // The default is set first, since lpadmin needs a running
                                    // scheduler to talk to. The same order holds for the frozen
                                    // one below.
                                    t.SetDefault(kQueue);
                                    s.Kill();
                                  },
                                  PrinterFault::kNotReady},
                    NoPrinterCase{"PrintServiceHung",
                                  [](CupsPrinterTest& t, PrintServer& s) {
                                    t.SetDefault(kQueue);
                                    // Brings the wait for the frozen service down to one second
                                    // for this case alone.
                                    t.reply_seconds = 1.0;
                                    s.Freeze();
                                  },
                                  PrinterFault::kNotReady},
                    NoPrinterCase{"QueueRejectingJobs",
                                  [](CupsPrinterTest& t, PrintServer& s) {
                                    t.SetDefault(kQueue);
                                    // Rejecting and stopped are different states of a queue: one
                                    // that rejects jobs answers kRefused, while the stopped one in
                                    // the next case answers kNotReady.
                                    ASSERT_EQ(s.Run({"cupsreject", kQueue}), 0);
                                  },
                                  PrinterFault::kRefused},
                    NoPrinterCase{"QueueStopped",
                                  [](CupsPrinterTest& t, PrintServer& s) {
                                    t.SetDefault(kQueue);
                                    ASSERT_EQ(s.Run({"cupsdisable", kQueue}), 0);
                                  },
                                  PrinterFault::kNotReady}),
    [](const testing::TestParamInfo<NoPrinterCase>& info) { return info.param.name; });

// Uses no scheduler and has no skip, so the CUPS client library must be installed for the first
// case to pass. The last one shows that a library which opens but lacks the calls is turned down
// like a missing one.
TEST(CupsLibraryTest, LoadsOnlyALibraryWithEveryCall) {
  struct Case {
    const char* soname;
    bool loaded;
  };
  for (const Case& c :
       {Case{machine::posix::kCupsSoname, true}, Case{"libtarnwick-no-such-library.so.2", false},
        Case{"libc.so.6", false}}) {  // there, but no CUPS calls in it
    EXPECT_EQ(machine::posix::LoadCupsLibrary(c.soname) != nullptr, c.loaded) << c.soname;
  }
}

// The service is up and has a default queue, so only the loader's null can cause the fault. Each
// Write answers it again, because the failed job is dropped and the next Write begins a new one.
TEST_F(CupsPrinterTest, WithoutTheClientLibraryThereIsNoPrintService) {
  SetDefault(kQueue);
  CupsPrinter printer(server_.socket(), reply_seconds,
                      []() -> const CupsLibrary* { return nullptr; });
  StderrCapture stderr_capture;
  EXPECT_EQ(printer.Write("lost\r\n"), PrinterFault::kNotReady);
  EXPECT_EQ(printer.Write("lost\r\n"), PrinterFault::kNotReady);
  EXPECT_EQ(printer.Submit(), PrinterFault::kNone);
  EXPECT_EQ(stderr_capture.Text(), "");
  EXPECT_EQ(server_.JobsKnown(), 0);
}

// The same changes between the job's first write and its submit: Submit
// reports them and the service holds no job that could print.
class CupsPrinterGoneAtSubmitTest : public CupsPrinterTest,
                                    public testing::WithParamInterface<NoPrinterCase> {};

// Here the printer is built and the first Write succeeds before anything is arranged. A case that
// changes reply_seconds would therefore have no effect in this suite.
TEST_P(CupsPrinterGoneAtSubmitTest, SubmitReportsItAndNothingPrints) {
  SetDefault(kQueue);
  CupsPrinter printer(server_.socket());
  StderrCapture stderr_capture;
  ASSERT_EQ(printer.Write("half a job\r\n"), PrinterFault::kNone);
  GetParam().arrange(*this, server_);
  EXPECT_EQ(printer.Submit(), GetParam().at_write);
  EXPECT_EQ(stderr_capture.Text(), "");
  // JobsKnown has to ask the service, which the killed case no longer has.
  if (server_.running()) {
    EXPECT_EQ(server_.JobsKnown(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CupsPrinterGoneAtSubmitTest,
    testing::Values(NoPrinterCase{"Killed", [](CupsPrinterTest&, PrintServer& s) { s.Kill(); },
                                  PrinterFault::kNotReady},
                    NoPrinterCase{"DefaultRemoved",
                                  [](CupsPrinterTest&, PrintServer& s) {
                                    ASSERT_EQ(s.Run({"lpadmin", "-x", kQueue}), 0);
                                  },
                                  PrinterFault::kNotReady},
                    NoPrinterCase{"Rejecting",
                                  [](CupsPrinterTest&, PrintServer& s) {
                                    ASSERT_EQ(s.Run({"cupsreject", kQueue}), 0);
                                  },
                                  PrinterFault::kRefused}),
    [](const testing::TestParamInfo<NoPrinterCase>& info) { return info.param.name; });

// The destination lp would print on: LPDEST, then PRINTER, then the
// Default of the user's lpoptions, then the service's default (`first`).
struct DestinationCase {
  const char* name;
  const char* lpdest;      // nullptr: unset
  const char* printer;     // nullptr: unset
  const char* lpoptions;   // nullptr: no ~/.cups/lpoptions
  // Must be "first" or "second": the test takes the other of the two as the queue that has to stay
  // empty.
  const char* printed_on;  // the queue that gets the job
};

void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }

class CupsPrinterDestinationTest : public CupsPrinterTest,
                                   public testing::WithParamInterface<DestinationCase> {};

// The real lp prints a second job under the same settings, so both jobs landing on one queue shows
// that the printer chooses as lp does, not merely as the table says.
TEST_P(CupsPrinterDestinationTest, JobGoesWhereLpPrints) {
  const DestinationCase& c = GetParam();
  ASSERT_TRUE(server_.AddQueue("first"));
  ASSERT_TRUE(server_.AddQueue("second"));
  SetDefault("first");
  if (c.lpoptions) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string folder = std::string(home) + "/.cups";
    // Expects to create the folder, so HOME must be a directory without a .cups of its own.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/lpoptions") << c.lpoptions;
  }
  if (c.lpdest) ::setenv("LPDEST", c.lpdest, 1);
  if (c.printer) ::setenv("PRINTER", c.printer, 1);

  // libcups reads HOME once per thread: a thread of its own sees this test's.
  PrinterFault written = PrinterFault::kOther;
  // Both results start as kOther, so a value the thread never set fails the assertions made after
  // the join.
  PrinterFault submitted = PrinterFault::kOther;
  std::thread([&] {
    CupsPrinter printer(server_.socket());
    written = printer.Write("tarnwick\r\n");
    submitted = printer.Submit();
  }).join();
  ASSERT_EQ(written, PrinterFault::kNone);
  ASSERT_EQ(submitted, PrinterFault::kNone);
  const std::string file = std::string(std::getenv("HOME")) + "/lp-job";
  std::ofstream(file) << "lp\r\n";
  ASSERT_EQ(server_.Run({"lp", file}), 0);

  const std::string other = std::string(c.printed_on) == "first" ? "second" : "first";
  // The order matters: the printer's job was submitted before lp ran, so it comes first.
  EXPECT_EQ(server_.WaitForJobs(c.printed_on, 2),
            (std::vector<std::string>{"tarnwick\r\n", "lp\r\n"}));
  EXPECT_EQ(server_.WaitForJobs(other, 0), std::vector<std::string>{});
}

// Each row adds a source that outranks the one expected to lose. In the instance case
// "second/draft" means the queue second with saved options, so the job goes to second. PRINTER set
// to "lp" counts as not set, and the choice falls through to lpoptions.
INSTANTIATE_TEST_SUITE_P(
    Order, CupsPrinterDestinationTest,
    testing::Values(
        DestinationCase{"ServerDefault", nullptr, nullptr, nullptr, "first"},
        DestinationCase{"LpoptionsOverServer", nullptr, nullptr, "Default second\n", "second"},
        DestinationCase{"LpoptionsInstancePrintsOnItsQueue", nullptr, nullptr,
                        "Dest first/draft\nDefault second/draft\n", "second"},
        DestinationCase{"PrinterOverLpoptions", nullptr, "first", "Default second\n", "first"},
        DestinationCase{"PrinterLpIsNoChoice", nullptr, "lp", "Default second\n", "second"},
        DestinationCase{"LpdestOverPrinter", "second", "first", nullptr, "second"},
        DestinationCase{"LpdestOverAll", "first", "second", "Default second\n", "first"}),
    [](const testing::TestParamInfo<DestinationCase>& info) { return info.param.name; });

// One printer object is used throughout, with no Submit after the refusal. The arriving job holds
// "taken" alone, so the refused text was not kept for it.
TEST_F(CupsPrinterTest, AfterAFailureTheNextJobStartsClean) {
  SetDefault(kQueue);
  CupsPrinter printer(server_.socket());
  ASSERT_EQ(server_.Run({"cupsreject", kQueue}), 0);
  EXPECT_EQ(printer.Write("refused\r\n"), PrinterFault::kRefused);
  ASSERT_EQ(server_.Run({"cupsaccept", kQueue}), 0);
  EXPECT_EQ(printer.Write("taken\r\n"), PrinterFault::kNone);
  EXPECT_EQ(printer.Submit(), PrinterFault::kNone);
  EXPECT_EQ(server_.WaitForJobs(kQueue, 1), std::vector<std::string>{"taken\r\n"});
}

// A service that takes jobs of at most 4 kB: Create-Job passes, the
// document does not. The job is reported and cancelled, never printed.
class CupsPrinterSmallLimitTest : public CupsPrinterTest {
 protected:
  // The limit applies to each request, so small ones such as creating a job still pass.
  std::string ServerConfig() override { return "LimitRequestBody 4096\n"; }
};

// Each line is 78 blocks and CR LF. A block is one byte here but three in UTF-8, so a line becomes
// 236 bytes and the job 23,600, far over 4,096. All the writes still succeed, and the refusal
// shows at Submit.
TEST_F(CupsPrinterSmallLimitTest, JobRefusedPartWayIsCancelled) {
  SetDefault(kQueue);
  CupsPrinter printer(server_.socket());
  const std::string line(78, '\xDB');
  for (int i = 0; i < 100; ++i) ASSERT_EQ(printer.Write(line + "\r\n"), PrinterFault::kNone);
  EXPECT_EQ(printer.Submit(), PrinterFault::kRefused);
  // One job in the full list and none left uncompleted: the job was created and then ended, so
  // nothing remains that could print later.
  EXPECT_EQ(server_.JobsKnown("all"), 1);
  EXPECT_EQ(server_.JobsKnown("not-completed"), 0);
  EXPECT_EQ(server_.WaitForJobs(kQueue, 0), std::vector<std::string>{});

  EXPECT_EQ(printer.Write("small\r\n"), PrinterFault::kNone);
  EXPECT_EQ(printer.Submit(), PrinterFault::kNone);
  EXPECT_EQ(server_.WaitForJobs(kQueue, 1), std::vector<std::string>{"small\r\n"});
}

// A printer that stops on a fault it reports (through its backend, as a
// real one does): the next job's first write answers the fault.
struct ReportedStateCase {
  // Given to the queue as the reason its backend reports, and also turned into the name of the
  // test.
  const char* reason;
  PrinterFault fault;
};

void PrintTo(const ReportedStateCase& c, std::ostream* os) { *os << c.reason; }

class CupsPrinterStateTest : public CupsPrinterTest,
                             public testing::WithParamInterface<ReportedStateCase> {};

// The job that meets the fault is itself accepted without error, since printing happens after
// Submit has returned. Waiting for the queue to stop is therefore needed: a Write made earlier
// could still find it running.
TEST_P(CupsPrinterStateTest, NextJobSeesTheReportedFault) {
  SetDefault(kQueue);
  server_.FailQueue(kQueue, GetParam().reason);
  CupsPrinter printer(server_.socket());
  ASSERT_EQ(printer.Write("the job that meets the fault\r\n"), PrinterFault::kNone);
  ASSERT_EQ(printer.Submit(), PrinterFault::kNone);
  ASSERT_TRUE(server_.WaitUntilStopped(kQueue));
  EXPECT_EQ(printer.Write("next\r\n"), GetParam().fault);
}

// Unlike a queue that was simply disabled, a stopped queue with a reported reason can give a more
// exact fault: both paper reasons become kOutOfPaper and an open door kWriteFault.
INSTANTIATE_TEST_SUITE_P(
    Reasons, CupsPrinterStateTest,
    testing::Values(ReportedStateCase{"media-empty-error", PrinterFault::kOutOfPaper},
                    ReportedStateCase{"media-needed-error", PrinterFault::kOutOfPaper},
                    ReportedStateCase{"door-open-error", PrinterFault::kWriteFault},
                    ReportedStateCase{"offline-report", PrinterFault::kNotReady}),
    [](const testing::TestParamInfo<ReportedStateCase>& info) {
      std::string name = info.param.reason;
      // GoogleTest allows only letters, digits and underscores in these names, so
      // "door-open-error" becomes "door_open_error".
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

}  // namespace
