// The disk as the binary file services see it: a current directory and
// handle-based files that are opened, created, positioned, written and
// closed. Every call answers with one of a few kinds of failure, the kinds a
// DOS-era disk distinguished; the host maps its own codes onto them.
//
// Names are absolute and '/'-separated. Like the disk operating system's
// file system, Open and Create ignore ASCII letter case in a name's last
// component: among several entries of a directory that differ only in case,
// the first in byte order is meant (the all-upper-case form when it
// exists). Create makes a new file under the name exactly as given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

enum class FileError : std::uint8_t {
  kNone,
  kFileNotFound,      // no entry of that name in the directory
  kPathNotFound,      // a directory on the way is missing or is no directory
  kTooManyOpenFiles,  // no handle left for this process or the system
  kAccessDenied,      // the entry exists but cannot be had as asked
  kSharingViolation,  // another program holds the file in a way that excludes us
  kNoRoom,            // the medium (or a limit) cannot hold a new entry or more data
  kWriteProtected,    // the medium takes no writes at all
  kUnitUnknown,       // the device behind the name is not recognised
  kNotReady,          // no medium in the drive
  kMediumUnknown,     // the medium's type or format is not recognised
  kWriteFault,        // the device failed to write
  kDeviceError,       // any other failure of the device
  kOther,             // any other refusal
};

enum class FileAccess : std::uint8_t { kRead, kWrite, kReadWrite };

// What a handle stands for. Only a disk file is a file the services use.
enum class HandleKind : std::uint8_t { kDiskFile, kCharacterDevice, kOther };

using FileHandle = int;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The current directory, absolute.
  virtual FileError CurrentDirectory(std::string& path) = 0;
  // Opens an existing entry; never creates, never truncates, never waits
  // for a reader or a device.
  virtual FileError Open(std::string_view path, FileAccess access, FileHandle& handle) = 0;
  // Makes a new, empty ordinary file open for writing. An existing entry of
  // that name in any letter case (a dangling symbolic link included) is
  // never replaced, truncated or followed: the answer is kAccessDenied.
  virtual FileError Create(std::string_view path, FileHandle& handle) = 0;
  // The handle is released whatever the answer; it must not be closed again.
  virtual FileError Close(FileHandle handle) = 0;
  // Sets the file pointer to offset bytes from the start.
  virtual FileError Seek(FileHandle handle, std::int64_t offset) = 0;
  // One write at the file pointer. With kNone, written may be less than
  // bytes.size(): the medium or a limit held no more.
  virtual FileError Write(FileHandle handle, std::string_view bytes, std::size_t& written) = 0;
  virtual FileError Describe(FileHandle handle, HandleKind& kind) = 0;
  // Holds the open file against every other run until the handle's close;
  // waits up to wait_ms (-1: no limit) for a run that holds it:
  // kSharingViolation while one still does, or when a break or a request to
  // end came first.
  virtual FileError Lock(FileHandle /*handle*/, int /*wait_ms*/) { return FileError::kNone; }
};

// ASCII-only letter-case comparison, as the disk operating system folded
// names: a-z and A-Z match, no other byte changes.
constexpr char FoldToUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

constexpr bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldToUpper(a[i]) != FoldToUpper(b[i])) return false;
  }
  return true;
}

// Keeps `best` as the case form that a name lookup picks: the first of the
// candidates in byte order.
inline void ConsiderCaseForm(std::string_view candidate, std::string& best, bool& found) {
  if (!found || candidate < std::string_view(best)) {
    best.assign(candidate);
    found = true;
  }
}

}  // namespace machine
