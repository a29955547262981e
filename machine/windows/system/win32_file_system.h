// The disk through the Win32 file API. Names come '/'-separated and are
// handed to the system with '\'; the system's own case-insensitive lookup
// finds a name in any letter case, and in a directory made case-sensitive
// the first case form in byte order is looked for, as on the Linux host.
// Only disk files are opened for writing: a directory is refused by the
// system, a device is reported by Describe.
#pragma once
#include <windows.h>

#include <mutex>
#include <vector>

#include "machine/file_system.h"
#include "machine/native/system_error_table.h"

namespace machine::windows {

// The one mapping of Win32 error codes onto the kinds of answer; codes not
// listed are kOther.
FileError FileErrorFromWin32(DWORD error, ErrorContext context);

class Win32FileSystem final : public FileSystem {
 public:
  FileError CurrentDirectory(std::string& path) override;
  FileError Open(std::string_view path, FileAccess access, FileHandle& handle) override;
  FileError Create(std::string_view path, FileHandle& handle) override;
  FileError Close(FileHandle handle) override;
  FileError Seek(FileHandle handle, std::int64_t offset) override;
  FileError Write(FileHandle handle, std::string_view bytes, std::size_t& written) override;
  FileError Describe(FileHandle handle, HandleKind& kind) override;
  // An exclusive lock on the whole file (LockFileEx), held until the close.
  FileError Lock(FileHandle handle, int wait_ms) override;

 private:
  FileHandle Keep(HANDLE h);
  HANDLE Find(FileHandle handle);

  std::mutex lock_;
  std::vector<HANDLE> handles_;  // FileHandle n is handles_[n - 1]; nullptr: free
};

}  // namespace machine::windows
