// The binary file services on the simulated disk: the calls they make, and
// the error each answer of the disk raises, through the whole launcher.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "runtime/files/binary_files.h"
#include "tests/files/patch_model.h"
#include "tests/files/report_check.h"
#include "tests/support/sim_program.h"

namespace {

using machine::FileError;
using machine::sim::FileCall;
using machine::sim::SimFileCallRecord;
using machine::sim::SimMachine;
using namespace files_test;

const std::string kGame = "/GAME/NASCAR.EXE";

// Runs the launcher with both standard handles redirected (the report then
// lands in SimStreams::out) and the answer on standard input.
int RunLauncher(SimMachine& sim, const std::string& answer) {
  sim.streams.input_is_console = false;
  sim.streams.output_is_console = false;
  sim.streams.in = answer + "\r";
  return testing_support::RunLauncherOnSim(sim);
}

// One line per call, as strace would show them.
std::vector<std::string> CallLog(const SimMachine& sim) {
  std::vector<std::string> log;
  for (const SimFileCallRecord& r : sim.files.calls) {
    std::string line;
    switch (r.call) {
      case FileCall::kCurrentDirectory: line = "cwd"; break;
      case FileCall::kOpen: line = "open " + r.path; break;
      case FileCall::kCreate: line = "create " + r.path; break;
      case FileCall::kClose: line = "close"; break;
      case FileCall::kSeek: line = "seek " + std::to_string(r.offset); break;
      case FileCall::kWrite: line = "write " + r.bytes; break;
      case FileCall::kDescribe: line = "describe"; break;
    }
    if (r.answer != FileError::kNone) line += " -> failed";
    log.push_back(line);
  }
  return log;
}

// Every handle the disk gave out was closed exactly once.
void ExpectEveryHandleClosedOnce(const SimMachine& sim) {
  std::vector<int> given, closed;
  for (const SimFileCallRecord& r : sim.files.calls) {
    if ((r.call == FileCall::kOpen || r.call == FileCall::kCreate) &&
        r.answer == FileError::kNone) {
      given.push_back(r.handle);
    }
    if (r.call == FileCall::kClose) closed.push_back(r.handle);
  }
  EXPECT_EQ(given, closed) << "handles given out and closed, in order";
  EXPECT_EQ(sim.files.OpenHandles(), 0u);
}

TEST(FileServicesSim, AnExistingFileIsOpenedWrittenAtTheThreeSitesAndClosed) {
  SimMachine sim;
  const std::string before = Filler(1 << 20);
  sim.files.AddFile(kGame, before);
  EXPECT_EQ(RunLauncher(sim, "1"), 0);
  const std::vector<std::string> want{
      "cwd",         "open /GAME/NASCAR.EXE", "describe",    "seek 994440",     "write night.pcx",
      "seek 994452", "write night.pcx",       "seek 996280", "write night.pcx", "close"};
  EXPECT_EQ(CallLog(sim), want);
  EXPECT_EQ(sim.files.Content(kGame), Expected(before, AllAnswers()[0]));
  ExpectEveryHandleClosedOnce(sim);
}

TEST(FileServicesSim, AMissingFileIsCreatedClosedAndOpenedAgain) {
  SimMachine sim;
  EXPECT_EQ(RunLauncher(sim, "1"), 0);
  const std::vector<std::string> want{"cwd",
                                      "open /GAME/NASCAR.EXE -> failed",
                                      "create /GAME/NASCAR.EXE",
                                      "close",
                                      "open /GAME/NASCAR.EXE",
                                      "describe",
                                      "seek 994440",
                                      "write night.pcx",
                                      "seek 994452",
                                      "write night.pcx",
                                      "seek 996280",
                                      "write night.pcx",
                                      "close"};
  EXPECT_EQ(CallLog(sim), want);
  const std::optional<std::string> file = sim.files.Content(kGame);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), kPatchedSize);
  EXPECT_EQ(*file, Expected(std::nullopt, AllAnswers()[0]));
  ExpectEveryHandleClosedOnce(sim);
}

TEST(FileServicesSim, TheWorkingDirectoryNamesTheFileAndOnlyItsNameIsFolded) {
  SimMachine sim;
  sim.files.current_directory = "/home/Player/dos/";
  sim.files.AddDirectory("/home");
  sim.files.AddDirectory("/home/Player");
  sim.files.AddDirectory("/home/Player/dos");
  EXPECT_EQ(RunLauncher(sim, "1"), 0);
  ASSERT_GE(sim.files.calls.size(), 2u);
  EXPECT_EQ(sim.files.calls[1].path, "/home/Player/dos/NASCAR.EXE");
  EXPECT_TRUE(sim.files.Exists("/home/Player/dos/NASCAR.EXE"));
}

// Which file the open finds and what it holds: a game file under any
// letter case in the directory is the one patched.
TEST(FileServicesSim, AnyCaseFormOfTheNameIsTheGameFile) {
  SimMachine sim;
  const std::string before = Filler(1 << 20);
  sim.files.AddFile("/GAME/nascar.exe", before);
  EXPECT_EQ(RunLauncher(sim, "1"), 0);
  EXPECT_FALSE(sim.files.Exists(kGame));
  EXPECT_EQ(sim.files.Content("/GAME/nascar.exe"), Expected(before, AllAnswers()[0]));
}

struct FaultCase {
  const char* name;
  bool file_exists;  // else the directory has no game file
  FileCall call;     // the call that fails ...
  int skip;          // ... after this many of its kind went through
  FileError answer;
  const char* text;      // the report's text
  int line;              // the report's line, 0 for none
  int sites_written;     // sites that hold the name afterwards
  bool file_afterwards;  // for a missing file: was it created
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The launcher's run ends with the report, exit code 0, every handle closed
// once, and the file holding exactly what was written before the failure.
class FileFaultSim : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FileFaultSim, ReportsTheErrorAndKeepsWhatWasWritten) {
  const FaultCase& c = GetParam();
  SimMachine sim;
  const std::string before = Filler(1 << 20);
  if (c.file_exists) sim.files.AddFile(kGame, before);
  sim.files.Fail(c.call, c.answer, c.skip);

  EXPECT_EQ(RunLauncher(sim, "1"), 0);
  EXPECT_TRUE(HasReport(sim.streams.out, c.text, c.line));
  EXPECT_EQ(sim.streams.out.find("Gentlemen,"), std::string::npos) << "no closing message";
  ExpectEveryHandleClosedOnce(sim);

  std::optional<std::string> want;
  if (c.file_exists || c.file_afterwards) {
    std::string file = c.file_exists ? before : std::string();
    for (int i = 0; i < c.sites_written; ++i) {
      const std::size_t at = kSiteOffsets[i];
      if (file.size() < at + 9) file.resize(at + 9, '\0');
      file.replace(at, 9, kNight);
    }
    want = file;
  }
  EXPECT_EQ(sim.files.Content(kGame), want);
}

constexpr bool kExists = true, kMissing = false;

// clang-format off
const FaultCase kFaultCases[] = {
    // The current directory.
    {"CwdDeviceError", kExists, FileCall::kCurrentDirectory, 0, FileError::kDeviceError, "Device unavailable", 0, 0, false},
    {"CwdRefused", kMissing, FileCall::kCurrentDirectory, 0, FileError::kPathNotFound, "Device unavailable", 0, 0, false},
    // The open of an existing file.
    {"OpenPathNotFound", kExists, FileCall::kOpen, 0, FileError::kPathNotFound, "Path not found", 0, 0, false},
    {"OpenAccessDenied", kExists, FileCall::kOpen, 0, FileError::kAccessDenied, "Path/File access error", 0, 0, false},
    {"OpenSharing", kExists, FileCall::kOpen, 0, FileError::kSharingViolation, "Permission denied", 0, 0, false},
    {"OpenTooManyOpen", kExists, FileCall::kOpen, 0, FileError::kTooManyOpenFiles, "Path/File access error", 0, 0, false},
    {"OpenNoRoom", kExists, FileCall::kOpen, 0, FileError::kNoRoom, "Path/File access error", 0, 0, false},
    {"OpenOther", kExists, FileCall::kOpen, 0, FileError::kOther, "Path/File access error", 0, 0, false},
    {"OpenWriteProtected", kExists, FileCall::kOpen, 0, FileError::kWriteProtected, "Permission denied", 0, 0, false},
    {"OpenUnitUnknown", kExists, FileCall::kOpen, 0, FileError::kUnitUnknown, "Device unavailable", 0, 0, false},
    {"OpenNotReady", kExists, FileCall::kOpen, 0, FileError::kNotReady, "Disk not ready", 0, 0, false},
    {"OpenMediumUnknown", kExists, FileCall::kOpen, 0, FileError::kMediumUnknown, "Disk-media error", 0, 0, false},
    {"OpenWriteFault", kExists, FileCall::kOpen, 0, FileError::kWriteFault, "Device fault", 0, 0, false},
    {"OpenDeviceError", kExists, FileCall::kOpen, 0, FileError::kDeviceError, "Device I/O error", 0, 0, false},
    // The create of a missing file.
    {"CreateNoRoom", kMissing, FileCall::kCreate, 0, FileError::kNoRoom, "Too many files", 0, 0, false},
    {"CreateAccessDenied", kMissing, FileCall::kCreate, 0, FileError::kAccessDenied, "Path/File access error", 0, 0, false},
    {"CreateFileNotFound", kMissing, FileCall::kCreate, 0, FileError::kFileNotFound, "File not found", 0, 0, false},
    {"CreatePathNotFound", kMissing, FileCall::kCreate, 0, FileError::kPathNotFound, "Path/File access error", 0, 0, false},
    {"CreateSharing", kMissing, FileCall::kCreate, 0, FileError::kSharingViolation, "Path/File access error", 0, 0, false},
    {"CreateTooManyOpen", kMissing, FileCall::kCreate, 0, FileError::kTooManyOpenFiles, "Path/File access error", 0, 0, false},
    {"CreateWriteProtected", kMissing, FileCall::kCreate, 0, FileError::kWriteProtected, "Permission denied", 0, 0, false},
    {"CreateNotReady", kMissing, FileCall::kCreate, 0, FileError::kNotReady, "Disk not ready", 0, 0, false},
    // The close of the created file, and the open after it: the empty
    // file stays.
    {"CreatedCloseDeviceError", kMissing, FileCall::kClose, 0, FileError::kDeviceError, "Device I/O error", 0, 0, true},
    {"CreatedCloseRefused", kMissing, FileCall::kClose, 0, FileError::kOther, "Path/File access error", 0, 0, true},
    {"SecondOpenFileNotFound", kMissing, FileCall::kOpen, 1, FileError::kFileNotFound, "File not found", 0, 0, true},
    {"SecondOpenPathNotFound", kMissing, FileCall::kOpen, 1, FileError::kPathNotFound, "Path/File access error", 0, 0, true},
    {"SecondOpenSharing", kMissing, FileCall::kOpen, 1, FileError::kSharingViolation, "Permission denied", 0, 0, true},
    {"SecondOpenAccessDenied", kMissing, FileCall::kOpen, 1, FileError::kAccessDenied, "Path/File access error", 0, 0, true},
    {"SecondOpenNotReady", kMissing, FileCall::kOpen, 1, FileError::kNotReady, "Disk not ready", 0, 0, true},
    // Asking what the handle is.
    {"DescribeDeviceError", kExists, FileCall::kDescribe, 0, FileError::kDeviceError, "Device I/O error", 0, 0, false},
    {"DescribeRefused", kExists, FileCall::kDescribe, 0, FileError::kOther, "Path/File access error", 0, 0, false},
    // Positioning: any refusal is a bad record number.
    {"SeekRefused", kExists, FileCall::kSeek, 0, FileError::kOther, "Bad record number", 10, 0, false},
    {"ThirdSeekDeviceError", kExists, FileCall::kSeek, 2, FileError::kDeviceError, "Bad record number", 10, 2, false},
    // Writing.
    {"WriteSharing", kExists, FileCall::kWrite, 0, FileError::kSharingViolation, "Permission denied", 10, 0, false},
    {"WriteAccessDenied", kExists, FileCall::kWrite, 0, FileError::kAccessDenied, "Path/File access error", 10, 0, false},
    {"WriteOther", kExists, FileCall::kWrite, 0, FileError::kOther, "Path/File access error", 10, 0, false},
    {"WriteWriteProtected", kExists, FileCall::kWrite, 0, FileError::kWriteProtected, "Permission denied", 10, 0, false},
    {"WriteUnitUnknown", kExists, FileCall::kWrite, 0, FileError::kUnitUnknown, "Device unavailable", 10, 0, false},
    {"WriteNotReady", kExists, FileCall::kWrite, 0, FileError::kNotReady, "Disk not ready", 10, 0, false},
    {"WriteMediumUnknown", kExists, FileCall::kWrite, 0, FileError::kMediumUnknown, "Disk-media error", 10, 0, false},
    {"WriteWriteFault", kExists, FileCall::kWrite, 0, FileError::kWriteFault, "Device fault", 10, 0, false},
    {"WriteDeviceError", kExists, FileCall::kWrite, 0, FileError::kDeviceError, "Device I/O error", 10, 0, false},
    {"WriteNoRoom", kExists, FileCall::kWrite, 0, FileError::kNoRoom, "Disk full", 10, 0, false},
    {"SecondWriteDeviceError", kExists, FileCall::kWrite, 1, FileError::kDeviceError, "Device I/O error", 10, 1, false},
    {"ThirdWriteNoRoom", kExists, FileCall::kWrite, 2, FileError::kNoRoom, "Disk full", 10, 2, false},
    {"MissingFileWriteNoRoom", kMissing, FileCall::kWrite, 0, FileError::kNoRoom, "Disk full", 10, 0, true},
    // The close after the patch (line 100).
    {"CloseDeviceError", kExists, FileCall::kClose, 0, FileError::kDeviceError, "Device I/O error", 100, 3, false},
    {"CloseSharing", kExists, FileCall::kClose, 0, FileError::kSharingViolation, "Permission denied", 100, 3, false},
    {"CloseRefused", kExists, FileCall::kClose, 0, FileError::kAccessDenied, "Path/File access error", 100, 3, false},
    {"CloseNoRoom", kExists, FileCall::kClose, 0, FileError::kNoRoom, "Disk full", 100, 3, false},
    {"CloseWriteProtected", kExists, FileCall::kClose, 0, FileError::kWriteProtected, "Permission denied", 100, 3, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EveryAnswer, FileFaultSim, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileServicesSim, AShortWriteClosesTheFileFirstAndKeepsTheBytesThatFitted) {
  SimMachine sim;
  const std::string before = Filler(1 << 20);
  sim.files.AddFile(kGame, before);
  sim.files.ShortWrite(4, 1);  // the second site takes 4 of its 9 bytes
  std::string out_at_close;
  sim.files.on_call = [&](const SimFileCallRecord& r) {
    if (r.call == FileCall::kClose) out_at_close = sim.streams.out;
  };
  EXPECT_EQ(RunLauncher(sim, "1"), 0);
  EXPECT_TRUE(HasReport(sim.streams.out, "Disk full", 10));

  std::string want = before;
  want.replace(kSiteOffsets[0], 9, kNight);
  want.replace(kSiteOffsets[1], 4, kNight.substr(0, 4));
  EXPECT_EQ(sim.files.Content(kGame), want);
  // The close comes right after the short write; the end of the program
  // finds nothing left to close.
  const std::vector<std::string> log = CallLog(sim);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "write night.pcx");
  EXPECT_EQ(sim.files.calls[log.size() - 2].written, 4u);
  EXPECT_EQ(log.back(), "close");
  EXPECT_EQ(ReportLine(out_at_close, "Disk full"), "") << "closed before the report";
  ExpectEveryHandleClosedOnce(sim);
}

TEST(FileServicesSim, AFullDiskTakesWhatFitsOfAMissingFile) {
  SimMachine sim;
  sim.files.capacity = kSiteOffsets[0] + 5;
  EXPECT_EQ(RunLauncher(sim, "1"), 0);
  EXPECT_TRUE(HasReport(sim.streams.out, "Disk full", 10));
  std::string want(kSiteOffsets[0], '\0');
  want += kNight.substr(0, 5);
  EXPECT_EQ(sim.files.Content(kGame), want);
  ExpectEveryHandleClosedOnce(sim);
}

// A device or a directory under the game's name is not the game: refused at
// the open, nothing positioned or written.
TEST(FileServicesSim, ADeviceOrDirectoryOfThatNameIsRefused) {
  for (bool device : {true, false}) {
    SimMachine sim;
    if (device) {
      sim.files.AddDevice(kGame);
    } else {
      sim.files.AddDirectory(kGame);
    }
    EXPECT_EQ(RunLauncher(sim, "1"), 0);
    EXPECT_TRUE(HasReport(sim.streams.out, "Path/File access error", 0)) << device;
    EXPECT_EQ(sim.files.CallCount(FileCall::kSeek), 0u);
    EXPECT_EQ(sim.files.CallCount(FileCall::kWrite), 0u);
    EXPECT_EQ(sim.files.CallCount(FileCall::kCreate), 0u);
    ExpectEveryHandleClosedOnce(sim);
  }
}

// The services on their own, with arguments the launcher does not use.
TEST(FileServicesSim, DirectCalls) {
  using tarnwick::CloseAllFiles;
  using tarnwick::OpenBinary;
  using tarnwick::PutBytes;
  SimMachine sim;
  sim.files.AddFile(kGame, "0123456789abcdef");
  sim.files.AddFile("/GAME/RO.DAT", "read only", /*read_only=*/true);
  testing_support::RunOnSim(sim, [&] {
    CloseAllFiles();  // nothing open: nothing at all happens
    EXPECT_TRUE(sim.files.calls.empty());

    OpenBinary("nascar.exe", 1, -1, 0x220);
    const std::size_t before = sim.files.calls.size();
    PutBytes(1, 3, std::string());  // an empty string: not even a positioning
    EXPECT_EQ(sim.files.calls.size(), before);
    PutBytes(1, 1, std::string("XY"));        // position 1 is offset 0
    PutBytes(1, 20, std::string("tail"), 2);  // a size given: that many bytes
    EXPECT_EQ(sim.files.Content(kGame), std::string("XY23456789abcdef\0\0\0ta", 21));

    // No access given: read and write, write, then read, at each refusal.
    OpenBinary("ro.dat", 2, -1, 0x20);
    CloseAllFiles();
    EXPECT_EQ(sim.files.OpenHandles(), 0u);
  });
  EXPECT_TRUE(sim.streams.out.empty()) << sim.streams.out;
  int opens_of_ro = 0;
  for (const auto& r : sim.files.calls) opens_of_ro += r.path == "/GAME/RO.DAT";
  EXPECT_EQ(opens_of_ro, 3);
  ExpectEveryHandleClosedOnce(sim);
}

// The report's line follows the branch whose write failed: each branch's
// block, down to its last write, carries that branch's line.
struct BranchFault {
  const char* name;
  const char* answer;
  int skip;  // writes that went through before the failing one
  FileError error;
  const char* text;
  int line;
};
void PrintTo(const BranchFault& c, std::ostream* os) { *os << c.name; }

class BranchFaultSim : public ::testing::TestWithParam<BranchFault> {};

TEST_P(BranchFaultSim, NamesTheBranchLine) {
  const BranchFault& c = GetParam();
  SimMachine sim;
  sim.files.AddFile(kGame, Filler(1 << 20));
  sim.files.Fail(FileCall::kWrite, c.error, c.skip);
  EXPECT_EQ(RunLauncher(sim, c.answer), 0);
  EXPECT_TRUE(HasReport(sim.streams.out, c.text, c.line));
  ExpectEveryHandleClosedOnce(sim);
}

const BranchFault kBranchFaults[] = {
    {"SnowFirstWriteProtected", "2", 0, FileError::kWriteProtected, "Permission denied", 20},
    {"SnowLastWriteFull", "2", 2, FileError::kNoRoom, "Disk full", 20},
    {"NormalFirstWriteFull", "3", 0, FileError::kNoRoom, "Disk full", 30},
    {"NormalLastWriteDeviceError", "3", 2, FileError::kDeviceError, "Device I/O error", 30},
    {"NightLastWriteFull", "1", 2, FileError::kNoRoom, "Disk full", 10},
};

INSTANTIATE_TEST_SUITE_P(EveryBranch, BranchFaultSim, ::testing::ValuesIn(kBranchFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
