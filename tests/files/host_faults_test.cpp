// Real faults of the host's disk, each made the way a user could meet it,
// with the launcher's file services on the POSIX file system: the report,
// and what the game file holds afterwards. Each case runs in a child of its
// own (mounts, limits and users stay there).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/files/child_run.h"
#include "tests/files/patch_model.h"
#include "tests/files/report_check.h"
#include "tests/support/emulation.h"

namespace {

using namespace files_test;

const AnswerNames kNightAnswer{"1", {{kNight, kNight, kNight}}};

// The game file written as "1" writes it, at the first `sites` sites only.
std::string NightAt(std::string file, int sites) {
  for (int i = 0; i < sites; ++i) {
    const std::size_t at = kSiteOffsets[i];
    if (file.size() < at + 9) file.resize(at + 9, '\0');
    file.replace(at, 9, kNight);
  }
  return file;
}

void RequireRoot(Child& c) {
  if (::geteuid() != 0) c.Skip("needs root");
}

// Fills the file system holding dir until it has no block left.
void FillDisk(Child& c, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  c.Check(fd >= 0, "filler");
  const std::string block(4096, 'F');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, "F", 1) > 0) {
  }
  ::close(fd);
}

// --- A full disk, a file-size limit ----------------------------------------

// The disk holds the file up to its last page: the first two sites lie in
// that page, the third needs a new one.
TEST(HostFaults, AFullDiskEndsWithDiskFullAndKeepsTheSitesThatFitted) {
  TempDir dir;
  const std::string before = Filler(kSiteOffsets[1] - 3);  // ends inside page 242
  FILES_RUN_CHILD(r, [&](Child& c) {
    c.PrivateMounts();
    c.MountTmpfs(dir.path(), "size=1m");
    c.Check(WriteFile(dir / "nascar.exe", before), "game file");
    FillDisk(c, dir / "filler");
    c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
    c.RunLauncher("1");
    c.Keep("game", dir / "nascar.exe");
  });
  EXPECT_TRUE(HasReport(r.out, "Disk full", 10));
  EXPECT_EQ(r.exit_code, 0);
  const std::optional<std::string>& after = r.File("game");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size(), kSiteOffsets[1] + 9);
  EXPECT_EQ(*after, NightAt(before, 2));
}

TEST(HostFaults, AFullDiskLeavesAMissingFileCreatedAndEmpty) {
  TempDir dir;
  FILES_RUN_CHILD(r, [&](Child& c) {
    c.PrivateMounts();
    c.MountTmpfs(dir.path(), "size=64k");
    FillDisk(c, dir / "filler");
    c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
    c.RunLauncher("1");
    c.Keep("game", dir / "NASCAR.EXE");
  });
  EXPECT_TRUE(HasReport(r.out, "Disk full", 10));
  EXPECT_EQ(r.File("game"), std::string());
}

// A file-size limit: SIGXFSZ must not kill the program; the write comes back
// short (or refused at the limit) and that is a full disk.
struct LimitCase {
  const char* name;
  rlim_t limit;
  int sites;         // sites written in full
  std::size_t size;  // file size afterwards
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, EndsWithDiskFullHoldingWhatTheLimitAllowed) {
  const LimitCase& lc = GetParam();
  TempDir dir;
  FILES_RUN_CHILD(r, [&](Child& c) {
    c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
    const rlimit limit{lc.limit, lc.limit};
    c.Check(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "setrlimit");
    c.RunLauncher("1");
    c.Keep("game", dir / "NASCAR.EXE");
  });
  EXPECT_TRUE(HasReport(r.out, "Disk full", 10));
  const std::optional<std::string>& after = r.File("game");
  ASSERT_TRUE(after);
  std::string want = NightAt(std::string(), lc.sites);
  if (want.size() < lc.size) {
    want.resize(lc.size, '\0');
    const std::size_t site = kSiteOffsets[lc.sites];
    want.replace(site, lc.size - site, kNight.substr(0, lc.size - site));
  }
  EXPECT_EQ(*after, want);
  EXPECT_EQ(after->size(), lc.size);
}

const LimitCase kLimits[] = {
    {"ShortFirstWrite", kSiteOffsets[0] + 5, 0, kSiteOffsets[0] + 5},
    {"RefusedFirstWrite", kSiteOffsets[0], 0, 0},
    {"RefusedSecondWrite", kSiteOffsets[0] + 9, 1, kSiteOffsets[0] + 9},
    {"ShortThirdWrite", kSiteOffsets[2] + 1, 2, kSiteOffsets[2] + 1},
};
INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Directory entries, media, permissions ----------------------------------

TEST(HostFaults, NoRoomForANewDirectoryEntryIsTooManyFiles) {
  TempDir dir;
  FILES_RUN_CHILD(r, [&](Child& c) {
    c.PrivateMounts();
    c.MountTmpfs(dir.path(), "size=1m,nr_inodes=2");  // the root and one file
    c.Check(WriteFile(dir / "other", "x"), "the one file");
    c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
    c.RunLauncher("1");
    c.Keep("upper", dir / "NASCAR.EXE");
    c.Keep("lower", dir / "nascar.exe");
  });
  EXPECT_TRUE(HasReport(r.out, "Too many files", 0));
  EXPECT_FALSE(r.File("upper"));
  EXPECT_FALSE(r.File("lower"));
}

TEST(HostFaults, AReadOnlyMediumIsPermissionDenied) {
  for (bool exists : {true, false}) {
    TempDir dir;
    const std::string before = Filler(1 << 20);
    FILES_RUN_CHILD(r, [&](Child& c) {
      c.PrivateMounts();
      c.MountTmpfs(dir.path(), "size=4m");
      if (exists) c.Check(WriteFile(dir / "nascar.exe", before), "game file");
      c.RemountReadOnly(dir.path());
      c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
      c.RunLauncher("1");
      c.Keep("game", dir / "nascar.exe");
      c.Keep("created", dir / "NASCAR.EXE");
    });
    EXPECT_TRUE(HasReport(r.out, "Permission denied", 0)) << "exists " << exists;
    EXPECT_EQ(r.File("game"), exists ? std::optional<std::string>(before) : std::nullopt);
    EXPECT_FALSE(r.File("created"));
  }
}

// Another user: a root-owned 0644 file, or no file and a directory the user
// cannot write in.
TEST(HostFaults, AnotherUsersFileOrDirectoryIsAnAccessError) {
  for (bool exists : {true, false}) {
    TempDir dir;
    const std::string before = Filler(1 << 20);
    if (exists) {
      ASSERT_TRUE(WriteFile(dir / "nascar.exe", before));
    }
    FILES_RUN_CHILD(r, [&](Child& c) {
      RequireRoot(c);
      c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
      c.Check(::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0,
              "become nobody");
      c.RunLauncher("1");
    });
    EXPECT_TRUE(HasReport(r.out, "Path/File access error", 0)) << "exists " << exists;
    EXPECT_EQ(ReadFile(dir / "nascar.exe"),
              exists ? std::optional<std::string>(before) : std::nullopt);
    EXPECT_FALSE(ReadFile(dir / "NASCAR.EXE"));
  }
}

// Immutable: refused even to root.
TEST(HostFaults, AnImmutableFileIsAnAccessError) {
  TempDir dir;
  const std::string before = Filler(1 << 20);
  FILES_RUN_CHILD(r, [&](Child& c) {
    RequireRoot(c);
    c.PrivateMounts();
    c.MountTmpfs(dir.path(), "size=4m");
    c.Check(WriteFile(dir / "nascar.exe", before), "game file");
    const int fd = ::open((dir / "nascar.exe").c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) c.Skip("no file flags here");
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) c.Skip("cannot make a file immutable");
    ::close(fd);
    c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
    c.RunLauncher("1");
    c.Keep("game", dir / "nascar.exe");
  });
  EXPECT_TRUE(HasReport(r.out, "Path/File access error", 0));
  EXPECT_EQ(r.File("game"), before);
}

// A copy of a program that is running: the host refuses to write it.
TEST(HostFaults, ARunningProgramIsPermissionDenied) {
  TempDir dir;
  const std::optional<std::string> sleeper = ReadFile("/bin/sleep");
  ASSERT_TRUE(sleeper);
  ASSERT_TRUE(WriteFile(dir / "nascar.exe", *sleeper));
  ASSERT_EQ(::chmod((dir / "nascar.exe").c_str(), 0755), 0);
  pid_t pid = -1;
  const std::string program = dir / "nascar.exe";
  char arg0[] = "nascar.exe";
  char arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  FILES_RUN_CHILD(r, [&](Child& c) {
    c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
    // Wait until the copy runs (the open is refused from then on).
    for (int i = 0; i < 200; ++i) {
      const int fd = ::open("nascar.exe", O_WRONLY | O_CLOEXEC);
      if (fd < 0 && errno == ETXTBSY) break;
      if (fd >= 0) ::close(fd);
      if (i == 199) c.Skip("this kernel lets a running program be written");
      ::usleep(10000);
    }
    c.RunLauncher("1");
  });
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(HasReport(r.out, "Permission denied", 0));
  EXPECT_EQ(ReadFile(dir / "nascar.exe"), sleeper);
}

TEST(HostFaults, ADeletedWorkingDirectoryIsDeviceUnavailable) {
  TempDir dir;
  FILES_RUN_CHILD(r, [&](Child& c) {
    const std::string gone = dir / "gone";
    c.Check(::mkdir(gone.c_str(), 0755) == 0, "mkdir");
    c.Check(::chdir(gone.c_str()) == 0, "chdir");
    c.Check(::rmdir(gone.c_str()) == 0, "rmdir");
    c.RunLauncher("1");
  });
  EXPECT_TRUE(HasReport(r.out, "Device unavailable", 0));
  EXPECT_FALSE(ReadFile(dir / "NASCAR.EXE"));
}

TEST(HostFaults, TooManyOpenFilesIsAnAccessError) {
  TempDir dir;
  const std::string before = Filler(1 << 20);
  ASSERT_TRUE(WriteFile(dir / "nascar.exe", before));
  ASSERT_EQ(::mkdir((dir / "warm").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "warm/nascar.exe").c_str(), 0755), 0);
  FILES_RUN_CHILD(r, [&](Child& c) {
    // The same refused open once while descriptors are free: a sanitizer's
    // run-time checks need descriptors of their own the first time round.
    c.Check(::chdir((dir / "warm").c_str()) == 0, "chdir");
    c.RunLauncher("1");
    c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
    const rlimit limit{64, 64};
    c.Check(::setrlimit(RLIMIT_NOFILE, &limit) == 0, "setrlimit");
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    c.Check(errno == EMFILE, "fill the descriptor table");
    c.RunLauncher("1");
  });
  EXPECT_TRUE(HasReport(r.out, "Path/File access error", 0));
  EXPECT_EQ(ReadFile(dir / "nascar.exe"), before);
}

// --- Names that are not the game ---------------------------------------------

// A symbolic link to /proc/self/mem opens as a regular file; a write at an
// unmapped address is an I/O error.
TEST(HostFaults, AnIoErrorIsDeviceIoError) {
  if (testing_support::kCrossBuilt && sizeof(void*) == 4) {
    GTEST_SKIP() << "under qemu-user a 32-bit process's /proc/self/mem is the emulator's memory, "
                    "not the mappings its /proc/self/maps shows";
  }
  TempDir dir;
  ASSERT_EQ(::symlink("/proc/self/mem", (dir / "nascar.exe").c_str()), 0);
  FILES_RUN_CHILD(r, [&](Child& c) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      const unsigned long start = std::stoul(line.substr(0, line.find('-')), nullptr, 16);
      const unsigned long end = std::stoul(line.substr(line.find('-') + 1), nullptr, 16);
      if (start < kSiteOffsets[2] + 9 && end > kSiteOffsets[0]) c.Skip("the sites are mapped");
    }
    c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
    c.RunLauncher("1");
  });
  EXPECT_TRUE(HasReport(r.out, "Device I/O error", 10));
}

// Devices, FIFOs, sockets and directories of that name: refused at the open,
// at once, nothing written. A FIFO with a reader opens and is refused too.
TEST(HostFaults, ADeviceFifoSocketOrDirectoryIsNeverTakenForTheGame) {
  enum Kind { kDevFull, kFifo, kFifoWithReader, kSocket, kDirectory };
  for (Kind kind : {kDevFull, kFifo, kFifoWithReader, kSocket, kDirectory}) {
    TempDir dir;
    const std::string game = dir / "nascar.exe";
    FILES_RUN_CHILD(r, [&](Child& c) {
      int reader = -1;
      switch (kind) {
        case kDevFull:
          if (::access("/dev/full", W_OK) != 0) c.Skip("no /dev/full");
          c.Check(::symlink("/dev/full", game.c_str()) == 0, "symlink");
          break;
        case kFifo:
        case kFifoWithReader:
          c.Check(::mkfifo(game.c_str(), 0644) == 0, "mkfifo");
          if (kind == kFifoWithReader) {
            reader = ::open(game.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            c.Check(reader >= 0, "reader");
          }
          break;
        case kSocket: {
          const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          sockaddr_un addr{};
          addr.sun_family = AF_UNIX;
          std::strncpy(addr.sun_path, game.c_str(), sizeof addr.sun_path - 1);
          c.Check(s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                      ::listen(s, 1) == 0,
                  "socket");
          break;
        }
        case kDirectory: c.Check(::mkdir(game.c_str(), 0755) == 0, "mkdir"); break;
      }
      c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
      c.RunLauncher("1");
      if (reader >= 0) {
        char b;
        c.Note("fifo read", std::to_string(::read(reader, &b, 1)));
        ::close(reader);
      }
    });
    EXPECT_TRUE(HasReport(r.out, "Path/File access error", 0)) << "kind " << kind;
    EXPECT_FALSE(ReadFile(dir / "NASCAR.EXE")) << "kind " << kind;
    if (kind == kFifoWithReader) {
      // The reader finds no byte: the end (the refused open has closed) or
      // nothing yet.
      EXPECT_NE(r.values.at("fifo read"), "1") << "a byte was written into the FIFO";
    }
  }
}

// A dangling symbolic link under the game's name (any case form) is never
// followed into creating a file where it points.
TEST(HostFaults, ADanglingLinkIsNeverFollowedIntoACreate) {
  struct Case {
    const char* link_name;
    const char* target;  // relative to the directory
  };
  for (const Case& lc :
       {Case{"nascar.exe", "elsewhere/game.exe"}, Case{"NASCAR.EXE", "elsewhere/game.exe"},
        Case{"Nascar.Exe", "missing-dir/game.exe"}}) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(lc.target, (dir / lc.link_name).c_str()), 0);
    FILES_RUN_CHILD(r, [&](Child& c) {
      c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
      c.RunLauncher("1");
    });
    EXPECT_TRUE(HasReport(r.out, "Path/File access error", 0)) << lc.link_name;
    EXPECT_FALSE(ReadFile(dir / "elsewhere/game.exe")) << lc.link_name;
    struct stat st {};
    EXPECT_EQ(::lstat((dir / lc.link_name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    for (const char* other : {"nascar.exe", "NASCAR.EXE", "Nascar.Exe"}) {
      if (std::strcmp(other, lc.link_name) != 0) {
        EXPECT_NE(::lstat((dir / other).c_str(), &st), 0) << other << " created";
      }
    }
  }
}

// A loop of symbolic links leads to no file: the path is not found, and
// nothing is created beside it.
TEST(HostFaults, ALoopOfLinksIsPathNotFound) {
  TempDir dir;
  ASSERT_EQ(::symlink("NASCAR.EXE", (dir / "nascar.exe").c_str()), 0);
  ASSERT_EQ(::symlink("nascar.exe", (dir / "NASCAR.EXE").c_str()), 0);
  FILES_RUN_CHILD(r, [&](Child& c) {
    c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
    c.RunLauncher("1");
  });
  EXPECT_TRUE(HasReport(r.out, "Path not found", 0));
  struct stat st {};
  for (const char* name : {"nascar.exe", "NASCAR.EXE"}) {
    EXPECT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
}

// A link to the game kept elsewhere: the game is patched in place.
TEST(HostFaults, ALinkToTheGameElsewherePatchesTheGame) {
  TempDir dir;
  const std::string before = Filler(1 << 20);
  ASSERT_EQ(::mkdir((dir / "store").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(dir / "store/NASCAR.EXE", before));
  ASSERT_EQ(::mkdir((dir / "play").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("../store/NASCAR.EXE", (dir / "play/nascar.exe").c_str()), 0);
  FILES_RUN_CHILD(r, [&](Child& c) {
    c.Check(::chdir((dir / "play").c_str()) == 0, "chdir");
    c.RunLauncher("1");
  });
  EXPECT_EQ(ReportLine(r.out, "Path/File access error"), "");
  EXPECT_EQ(ReadFile(dir / "store/NASCAR.EXE"), Expected(before, kNightAnswer));
}

// --- Letter case ---------------------------------------------------------------

// The directory's entries before the run, the one patched (empty: none is
// patched, NASCAR.EXE is created); every other entry stays as it was.
struct CaseFormCase {
  std::vector<std::string> present;
  std::string patched;
};

TEST(HostFaults, TheFirstCaseFormInByteOrderIsPatchedAndAMissingFileIsCreatedUpperCase) {
  const CaseFormCase cases[] = {
      {{"nascar.exe"}, "nascar.exe"},
      {{"NASCAR.EXE"}, "NASCAR.EXE"},
      {{"Nascar.Exe"}, "Nascar.Exe"},
      {{"nascar.exe", "NASCAR.EXE"}, "NASCAR.EXE"},
      {{"nascar.exe", "nAscar.exe", "Nascar.exe"}, "Nascar.exe"},
      {{}, ""},
      {{"nascar.ex", "nascar.exe.bak"}, ""},
  };
  for (const CaseFormCase& cc : cases) {
    TempDir dir;
    std::map<std::string, std::string> before;
    char seed = 'A';
    for (const std::string& name : cc.present) {
      before[name] = Filler(1 << 20, seed++);
      ASSERT_TRUE(WriteFile(dir / name, before[name]));
    }
    FILES_RUN_CHILD(r, [&](Child& c) {
      c.Check(::chdir(dir.path().c_str()) == 0, "chdir");
      c.RunLauncher("1");
    });
    const std::string label = cc.patched.empty() ? "none" : cc.patched;
    EXPECT_EQ(r.out.find(" in module TRN-WICK"), std::string::npos) << label << r.out;
    for (const auto& [name, content] : before) {
      EXPECT_EQ(ReadFile(dir / name),
                name == cc.patched ? Expected(content, kNightAnswer) : content)
          << label << ": " << name;
    }
    if (cc.patched.empty()) {
      EXPECT_EQ(ReadFile(dir / "NASCAR.EXE"), Expected(std::nullopt, kNightAnswer)) << label;
    }
  }
}

}  // namespace
