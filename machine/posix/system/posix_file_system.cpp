#include "machine/posix/system/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>

#include "machine/native/case_form_lookup.h"
#include "machine/native/system_error_table.h"

namespace machine::posix {
namespace {

using ErrnoRow = SystemErrorRow<int>;

// The one mapping of host error numbers onto the kinds of answer. Numbers
// not listed are kOther.
using enum FileError;
constexpr ErrnoRow kErrnoTable[] = {
    // The name is missing; on a create (O_EXCL) or a directory read only a
    // directory on the way can be.
    ErrnoRow{ENOENT, kFileNotFound, kPathNotFound, kFileNotFound},
    ErrnoRow{ENOTDIR, kPathNotFound, kPathNotFound, kOther},
    ErrnoRow{ELOOP, kPathNotFound, kPathNotFound, kOther},
    ErrnoRow{ENAMETOOLONG, kPathNotFound, kPathNotFound, kOther},
    ErrnoRow{EACCES, kAccessDenied, kAccessDenied, kAccessDenied},
    // Another user's file, an immutable or append-only file, a sealed one.
    ErrnoRow{EPERM, kAccessDenied, kAccessDenied, kAccessDenied},
    ErrnoRow{EISDIR, kAccessDenied, kAccessDenied, kAccessDenied},
    // Create: the name is taken (a dangling symbolic link, or a file that
    // appeared since the open).
    ErrnoRow{EEXIST, kAccessDenied, kAccessDenied, kOther},
    // Only a FIFO without a reader, a socket or a device node answers these
    // to an open: none of them is a file to patch.
    ErrnoRow{ENXIO, kAccessDenied, kAccessDenied, kUnitUnknown},
    ErrnoRow{ENODEV, kAccessDenied, kAccessDenied, kUnitUnknown},
    // A running program, or a lease or lock held by another process.
    ErrnoRow{ETXTBSY, kSharingViolation, kSharingViolation, kSharingViolation},
    ErrnoRow{EAGAIN, kSharingViolation, kSharingViolation, kSharingViolation},
    ErrnoRow{EROFS, kWriteProtected, kWriteProtected, kWriteProtected},
    ErrnoRow{EMFILE, kTooManyOpenFiles, kTooManyOpenFiles, kTooManyOpenFiles},
    ErrnoRow{ENFILE, kTooManyOpenFiles, kTooManyOpenFiles, kTooManyOpenFiles},
    // No block or inode left, a quota, the file-size limit.
    ErrnoRow{ENOSPC, kNoRoom, kNoRoom, kNoRoom},
    ErrnoRow{EDQUOT, kNoRoom, kNoRoom, kNoRoom},
    ErrnoRow{EFBIG, kNoRoom, kNoRoom, kNoRoom},
    ErrnoRow{EIO, kDeviceError, kDeviceError, kDeviceError},
    ErrnoRow{EUCLEAN, kDeviceError, kDeviceError, kDeviceError},
    ErrnoRow{ESTALE, kDeviceError, kDeviceError, kDeviceError},
    ErrnoRow{ENOMEDIUM, kNotReady, kNotReady, kNotReady},
    ErrnoRow{EMEDIUMTYPE, kMediumUnknown, kMediumUnknown, kMediumUnknown},
};

constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
// How often a lock another process holds is tried again.
constexpr int kLockRetryMs = 20;

int AccessFlags(FileAccess access) {
  switch (access) {
    case FileAccess::kRead: return O_RDONLY;
    case FileAccess::kWrite: return O_WRONLY;
    case FileAccess::kReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Reads the directory's names.
FileError ListDirectory(const std::string& directory,
                        const std::function<void(std::string_view)>& each) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return FileErrorFromErrno(errno, ErrorContext::kWay);
  while (const dirent* entry = ::readdir(dir)) each(entry->d_name);
  ::closedir(dir);
  return FileError::kNone;
}

}  // namespace

FileError FileErrorFromErrno(int error, ErrorContext context) {
  return FileErrorFromTable(kErrnoTable, error, context);
}

PosixFileSystem::PosixFileSystem() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

FileError PosixFileSystem::CurrentDirectory(std::string& path) {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return FileErrorFromErrno(errno, ErrorContext::kHandle);
  path.assign(cwd);
  std::free(cwd);
  return FileError::kNone;
}

FileError PosixFileSystem::Open(std::string_view path, FileAccess access, FileHandle& handle) {
  const int flags = AccessFlags(access) | kOpenFlags;
  const std::string name(path);
  int fd = OpenRetrying(name, flags);
  if (fd >= 0) {
    handle = fd;
    return FileError::kNone;
  }
  const int open_error = errno;
  if (open_error != ENOENT) return FileErrorFromErrno(open_error, ErrorContext::kEntry);

  std::string form;
  if (const FileError e = OtherCaseFormToOpen(path, ListDirectory, form); e != FileError::kNone)
    return e;
  fd = OpenRetrying(form, flags);
  if (fd < 0) return FileErrorFromErrno(errno, ErrorContext::kEntry);
  handle = fd;
  return FileError::kNone;
}

FileError PosixFileSystem::Create(std::string_view path, FileHandle& handle) {
  std::string name;
  if (const FileError e = CaseFormToCreate(path, ListDirectory, name); e != FileError::kNone)
    return e;
  const int fd = OpenRetrying(name, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
  if (fd < 0) return FileErrorFromErrno(errno, ErrorContext::kWay);
  handle = fd;
  return FileError::kNone;
}

FileError PosixFileSystem::Close(FileHandle handle) {
  // Linux releases the descriptor even when close answers an error, EINTR
  // included; closing it again could close another part's descriptor.
  if (::close(handle) == 0 || errno == EINTR) return FileError::kNone;
  return FileErrorFromErrno(errno, ErrorContext::kHandle);
}

FileError PosixFileSystem::Seek(FileHandle handle, std::int64_t offset) {
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) >= 0) return FileError::kNone;
  return FileErrorFromErrno(errno, ErrorContext::kHandle);
}

FileError PosixFileSystem::Write(FileHandle handle, std::string_view bytes, std::size_t& written) {
  written = 0;
  for (;;) {
    const ssize_t n = ::write(handle, bytes.data(), bytes.size());
    if (n >= 0) {
      written = static_cast<std::size_t>(n);
      return FileError::kNone;
    }
    if (errno != EINTR) return FileErrorFromErrno(errno, ErrorContext::kHandle);
  }
}

FileError PosixFileSystem::Describe(FileHandle handle, HandleKind& kind) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return FileErrorFromErrno(errno, ErrorContext::kHandle);
  kind = S_ISREG(st.st_mode)   ? HandleKind::kDiskFile
         : S_ISCHR(st.st_mode) ? HandleKind::kCharacterDevice
                               : HandleKind::kOther;
  return FileError::kNone;
}

FileError PosixFileSystem::Lock(FileHandle handle, int wait_ms) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // from 0 to the end, however long it grows
  for (int waited = 0;; waited += kLockRetryMs) {
    if (fcntl(handle, F_OFD_SETLK, &whole) == 0) return FileError::kNone;
    if (errno == EBADF && whole.l_type == F_WRLCK) {
      whole.l_type = F_RDLCK;  // opened for reading only
      continue;
    }
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return FileError::kNone;
    if (waited >= wait_ms) return FileError::kSharingViolation;
    ::poll(nullptr, 0, kLockRetryMs);
  }
}

}  // namespace machine::posix
