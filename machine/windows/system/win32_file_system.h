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
#include "machine/windows/system/main_flow_wait.h"

namespace machine::windows {

// The one mapping of Win32 error codes onto the kinds of answer; codes not
// listed are kOther.
FileError FileErrorFromWin32(DWORD error, ErrorContext context);

class Win32FileSystem final : public FileSystem {
 public:
  // A wait for another run's lock ends early at a break or a request to end
  // (`enders`).
  explicit Win32FileSystem(WaitEnders enders = {}) : enders_(enders) {}

  FileError CurrentDirectory(std::string& path) override;
  FileError Open(std::string_view path, FileAccess access, FileHandle& handle) override;
  FileError Create(std::string_view path, FileHandle& handle) override;
  FileError Close(FileHandle handle) override;
  FileError Seek(FileHandle handle, std::int64_t offset) override;
  FileError Write(FileHandle handle, std::string_view bytes, std::size_t& written) override;
  FileError Describe(FileHandle handle, HandleKind& kind) override;
  // An exclusive lock on the whole file (LockFileEx), held until the close.
  // The system offers no wait on another process's lock: it is tried again
  // every kLockRetryMs, the break and the request to end waited on between.
  FileError Lock(FileHandle handle, int wait_ms) override;

 private:
  FileHandle Keep(HANDLE h);
  HANDLE Find(FileHandle handle);

  static constexpr int kLockRetryMs = 20;
  WaitEnders enders_;
  std::mutex lock_;
  std::vector<HANDLE> handles_;  // FileHandle n is handles_[n - 1]; nullptr: free
};

}  // namespace machine::windows
