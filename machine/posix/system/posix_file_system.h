// The disk on POSIX.
//
// - Every open is O_NOCTTY | O_CLOEXEC | O_NONBLOCK: a FIFO without a reader,
//   a socket or a device answers at once instead of holding the program, and
//   never becomes its controlling terminal. O_NONBLOCK changes nothing for a
//   regular file but lets a lease held by another program answer
//   "sharing violation" instead of waiting. Whether the handle is a regular
//   file is the caller's question (Describe).
// - Letter case: Open first tries the name as given; only when that entry
//   is missing does it read the directory for another case form of the last
//   component and take the first in byte order. Since upper case sorts
//   before lower case, a name given upper case that exists is always the
//   first form, so the common case costs no directory read.
// - Create uses O_CREAT | O_EXCL on the name as given, or on the case form
//   already in the directory: an existing entry, a dangling symbolic link
//   included, is never followed, replaced or truncated (EEXIST).
// - Symbolic links to an existing file are followed by Open: a game kept
//   elsewhere and linked into the working directory is patched in place.
// - SIGXFSZ is ignored for the whole process, so a write past the file-size
//   limit comes back short (or EFBIG) instead of killing the program.
// - A write is one write(2); EINTR is retried (nothing was written).
// - Lock is an open file description lock on the whole file
//   (os/file_lock.h): it holds across threads and goes with the descriptor
//   at any end. A file system without locks is used unlocked. A lock held
//   elsewhere is waited for by a thread blocked on it, while the main flow
//   sleeps on the flow's wake: the lock's release, a key (which may be a
//   break) or a request to end ends the wait at once.
#pragma once
#include "machine/file_system.h"
#include "machine/native/system_error_table.h"
#include "machine/posix/system/flow_wake.h"

namespace machine::posix {

class PosixFileSystem final : public FileSystem {
 public:
  // A lock's wait ends early at each raise of wake (nullptr: only at its
  // limit or the lock).
  explicit PosixFileSystem(FlowWake* wake = nullptr);

  FileError CurrentDirectory(std::string& path) override;
  FileError Open(std::string_view path, FileAccess access, FileHandle& handle) override;
  FileError Create(std::string_view path, FileHandle& handle) override;
  FileError Close(FileHandle handle) override;
  FileError Seek(FileHandle handle, std::int64_t offset) override;
  FileError Write(FileHandle handle, std::string_view bytes, std::size_t& written) override;
  FileError Describe(FileHandle handle, HandleKind& kind) override;
  FileError Lock(FileHandle handle, int wait_ms) override;

 private:
  FlowWake* wake_;
};

// The host's error numbers as kinds of answer.
FileError FileErrorFromErrno(int error, ErrorContext context);

}  // namespace machine::posix
