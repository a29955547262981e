#include "runtime/files/binary_files.h"

#include <vector>

#include "machine/file_system.h"
#include "machine/machine.h"
#include "machine/path_parts.h"
#include "runtime/files/file_errors.h"
#include "runtime/frame/state/break_check.h"
#include "runtime/frame/state/program_state.h"
#include "runtime/frame/state/run_time_error.h"

namespace tarnwick {
namespace {

using files::ErrorFor;
using files::FileStep;
using machine::FileAccess;
using machine::FileError;
using machine::FileHandle;

constexpr std::uint16_t kBinaryMode = 0x20;
// A file another run holds is waited for until it is let go; a break or a
// request to end ends the wait for the break test.
constexpr int kLockWaitMs = -1;

struct OpenFile {
  FileNumber number;
  FileHandle handle;
  std::int64_t position;  // byte offset from the start, from 0
};

// The files service's state: the open files, in the order they were
// opened. The main flow's own; empty at start-up, since every run's end
// closes them all.
std::vector<OpenFile> g_open_files;

machine::FileSystem& Disk() {
  machine::FileSystem* disk = machine::Current().files;
  if (!disk) RaiseError(kDeviceUnavailable);
  return *disk;
}

OpenFile* Find(FileNumber number) {
  for (OpenFile& file : g_open_files) {
    if (file.number == number) return &file;
  }
  return nullptr;
}

void Remember(const OpenFile& file) {
  g_open_files.push_back(file);
  SetFilesOpen(true);
}

void Forget(FileNumber number) {
  for (auto it = g_open_files.begin(); it != g_open_files.end(); ++it) {
    if (it->number == number) {
      g_open_files.erase(it);
      break;
    }
  }
  SetFilesOpen(!g_open_files.empty());
}

// The name as the disk operating system made it absolute: the current
// directory, a separator, and the name with a-z folded to A-Z. Directory
// parts of a name are kept as given; the file system ignores case only in
// the last component.
std::string AbsoluteName(machine::FileSystem& disk, std::string_view name) {
  std::string path;
  if (name.empty() || name.front() != '/') {
    const FileError answer = disk.CurrentDirectory(path);
    if (answer != FileError::kNone) RaiseError(ErrorFor(FileStep::kCurrentDirectory, answer));
    if (path.empty() || path.back() != '/') path += '/';
  }
  const std::string_view leaf = machine::SplitPath(name).leaf;
  path += name.substr(0, name.size() - leaf.size());
  for (char c : leaf) path += machine::FoldToUpper(c);
  return path;
}

// Closes a handle the services give up; its answer no longer matters.
void Abandon(machine::FileSystem& disk, FileHandle handle) { (void)disk.Close(handle); }

// Opens with the access asked for; with none given, read and write, then
// write only, then read only, moving down at each access denied.
FileError OpenWithAccess(machine::FileSystem& disk, const std::string& path, unsigned access,
                         FileHandle& handle) {
  switch (access) {
    case 1: return disk.Open(path, FileAccess::kRead, handle);
    case 2: return disk.Open(path, FileAccess::kWrite, handle);
    case 3: return disk.Open(path, FileAccess::kReadWrite, handle);
    default: break;
  }
  FileError answer = FileError::kAccessDenied;
  for (FileAccess tried : {FileAccess::kReadWrite, FileAccess::kWrite, FileAccess::kRead}) {
    answer = disk.Open(path, tried, handle);
    if (answer != FileError::kAccessDenied) break;
  }
  return answer;
}

}  // namespace

void OpenBinary(std::string_view name, FileNumber number, std::int16_t /*record_length*/,
                std::uint16_t mode) {
  // Only binary files under a free number 1..255; a name is a C string on
  // the host, so it cannot hold a zero byte.
  const unsigned access = (mode >> 8) & 0xF;
  if ((mode & 0xFF) != kBinaryMode || access > 3 || number < 1 || number > 255 || Find(number)) {
    RaiseError(kIllegalFunctionCall);
  }
  if (name.find('\0') != std::string_view::npos) RaiseError(kPathFileAccessError);
  // Sharing modes (bits 12-15) have no counterpart on the host.

  machine::FileSystem& disk = Disk();
  const std::string path = AbsoluteName(disk, name);

  FileHandle handle = -1;
  FileError answer = OpenWithAccess(disk, path, access, handle);
  if (answer == FileError::kFileNotFound) {
    // Missing: create it empty, close it, open it again. A file that exists
    // is never created, so never truncated.
    FileHandle created = -1;
    answer = disk.Create(path, created);
    if (answer != FileError::kNone) RaiseError(ErrorFor(FileStep::kCreate, answer));
    answer = disk.Close(created);
    if (answer != FileError::kNone) RaiseError(ErrorFor(FileStep::kClose, answer));
    answer = OpenWithAccess(disk, path, access, handle);
    if (answer != FileError::kNone) RaiseError(ErrorFor(FileStep::kSecondOpen, answer));
  } else if (answer != FileError::kNone) {
    RaiseError(ErrorFor(FileStep::kFirstOpen, answer));
  }

  // Only a disk file is a file: a FIFO, socket or device of that name is
  // refused as a directory of that name would be.
  machine::HandleKind kind = machine::HandleKind::kOther;
  answer = disk.Describe(handle, kind);
  if (answer != FileError::kNone) {
    Abandon(disk, handle);
    RaiseError(ErrorFor(FileStep::kDescribe, answer));
  }
  if (kind != machine::HandleKind::kDiskFile) {
    Abandon(disk, handle);
    RaiseError(kPathFileAccessError);
  }
  // One run at a time: held from here to the close. A break while another
  // run holds it closes the handle.
  while ((answer = disk.Lock(handle, kLockWaitMs)) == FileError::kSharingViolation) {
    struct CloseUnlessDone {
      machine::FileSystem& disk;
      FileHandle handle;
      ~CloseUnlessDone() {
        if (handle >= 0) Abandon(disk, handle);
      }
    } waiting{disk, handle};
    TestBreak();
    waiting.handle = -1;
  }
  Remember(OpenFile{number, handle, 0});
}

void PutBytes(FileNumber number, std::int32_t position, const std::string& data,
              std::uint16_t size) {
  OpenFile* file = Find(number);
  if (!file || size > data.size()) RaiseError(kIllegalFunctionCall);
  const std::string_view bytes =
      size == 0 ? std::string_view(data) : std::string_view(data).substr(0, size);
  if (bytes.empty()) return;
  if (position < 1) RaiseError(kBadRecordNumber);

  machine::FileSystem& disk = Disk();
  file->position = std::int64_t{position} - 1;
  FileError answer = disk.Seek(file->handle, file->position);
  if (answer != FileError::kNone) RaiseError(ErrorFor(FileStep::kSeek, answer));

  std::size_t written = 0;
  answer = disk.Write(file->handle, bytes, written);
  // No room at all is a write that held nothing: the disk is full.
  if (answer == FileError::kNoRoom) {
    answer = FileError::kNone;
    written = 0;
  }
  if (answer != FileError::kNone) RaiseError(ErrorFor(FileStep::kWrite, answer));
  file->position += static_cast<std::int64_t>(written);
  if (written < bytes.size()) {
    const FileHandle handle = file->handle;
    Forget(number);
    Abandon(disk, handle);
    RaiseError(kDiskFull);
  }
}

void CloseAllFiles() {
  while (!g_open_files.empty()) {
    const OpenFile file = g_open_files.front();
    Forget(file.number);
    const FileError answer = Disk().Close(file.handle);
    if (answer != FileError::kNone) RaiseError(ErrorFor(FileStep::kClose, answer));
  }
}

}  // namespace tarnwick
