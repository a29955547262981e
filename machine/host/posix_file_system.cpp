#include "machine/host/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace machine::host {
namespace {

using E = FileError;

struct ErrnoRow {
  int error;
  FileError entry;   // open of the named entry
  FileError way;     // create, or reading the directory
  FileError handle;  // seek, write, close, describe, current directory
};

// The one mapping of host error numbers onto the kinds of answer. Numbers
// not listed are kOther.
constexpr std::array kErrnoTable{
    // The name is missing; on a create (O_EXCL) or a directory read only a
    // directory on the way can be.
    ErrnoRow{ENOENT, E::kFileNotFound, E::kPathNotFound, E::kFileNotFound},
    ErrnoRow{ENOTDIR, E::kPathNotFound, E::kPathNotFound, E::kOther},
    ErrnoRow{ELOOP, E::kPathNotFound, E::kPathNotFound, E::kOther},
    ErrnoRow{ENAMETOOLONG, E::kPathNotFound, E::kPathNotFound, E::kOther},
    ErrnoRow{EACCES, E::kAccessDenied, E::kAccessDenied, E::kAccessDenied},
    // Another user's file, an immutable or append-only file, a sealed one.
    ErrnoRow{EPERM, E::kAccessDenied, E::kAccessDenied, E::kAccessDenied},
    ErrnoRow{EISDIR, E::kAccessDenied, E::kAccessDenied, E::kAccessDenied},
    // Create: the name is taken (a dangling symbolic link, or a file that
    // appeared since the open).
    ErrnoRow{EEXIST, E::kAccessDenied, E::kAccessDenied, E::kOther},
    // Only a FIFO without a reader, a socket or a device node answers these
    // to an open: none of them is a file to patch.
    ErrnoRow{ENXIO, E::kAccessDenied, E::kAccessDenied, E::kUnitUnknown},
    ErrnoRow{ENODEV, E::kAccessDenied, E::kAccessDenied, E::kUnitUnknown},
    // A running program, or a lease or lock held by another process.
    ErrnoRow{ETXTBSY, E::kSharingViolation, E::kSharingViolation, E::kSharingViolation},
    ErrnoRow{EAGAIN, E::kSharingViolation, E::kSharingViolation, E::kSharingViolation},
    ErrnoRow{EROFS, E::kWriteProtected, E::kWriteProtected, E::kWriteProtected},
    ErrnoRow{EMFILE, E::kTooManyOpenFiles, E::kTooManyOpenFiles, E::kTooManyOpenFiles},
    ErrnoRow{ENFILE, E::kTooManyOpenFiles, E::kTooManyOpenFiles, E::kTooManyOpenFiles},
    // No block or inode left, a quota, the file-size limit.
    ErrnoRow{ENOSPC, E::kNoRoom, E::kNoRoom, E::kNoRoom},
    ErrnoRow{EDQUOT, E::kNoRoom, E::kNoRoom, E::kNoRoom},
    ErrnoRow{EFBIG, E::kNoRoom, E::kNoRoom, E::kNoRoom},
    ErrnoRow{EIO, E::kDeviceError, E::kDeviceError, E::kDeviceError},
    ErrnoRow{EUCLEAN, E::kDeviceError, E::kDeviceError, E::kDeviceError},
    ErrnoRow{ESTALE, E::kDeviceError, E::kDeviceError, E::kDeviceError},
    ErrnoRow{ENOMEDIUM, E::kNotReady, E::kNotReady, E::kNotReady},
    ErrnoRow{EMEDIUMTYPE, E::kMediumUnknown, E::kMediumUnknown, E::kMediumUnknown},
};

constexpr int kOpenFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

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

struct SplitName {
  std::string directory;  // "/" for a name in the root
  std::string_view leaf;
};

SplitName Split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", path};
  return {std::string(path.substr(0, slash == 0 ? 1 : slash)), path.substr(slash + 1)};
}

std::string Join(const std::string& directory, std::string_view leaf) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += leaf;
  return path;
}

// The first entry of the directory, in byte order, that matches leaf apart
// from letter case. kNone with found false: there is none.
FileError FindCaseForm(const std::string& directory, std::string_view leaf, std::string& form,
                       bool& found) {
  found = false;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return FileErrorFromErrno(errno, ErrnoContext::kWay);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (SameNameIgnoringCase(name, leaf)) ConsiderCaseForm(name, form, found);
  }
  ::closedir(dir);
  return FileError::kNone;
}

}  // namespace

FileError FileErrorFromErrno(int error, ErrnoContext context) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.error != error) continue;
    switch (context) {
      case ErrnoContext::kEntry: return row.entry;
      case ErrnoContext::kWay: return row.way;
      case ErrnoContext::kHandle: return row.handle;
    }
  }
  return FileError::kOther;
}

PosixFileSystem::PosixFileSystem() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

FileError PosixFileSystem::CurrentDirectory(std::string& path) {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return FileErrorFromErrno(errno, ErrnoContext::kHandle);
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
  if (open_error != ENOENT) return FileErrorFromErrno(open_error, ErrnoContext::kEntry);

  const SplitName split = Split(path);
  std::string form;
  bool found = false;
  const FileError listed = FindCaseForm(split.directory, split.leaf, form, found);
  if (listed == FileError::kPathNotFound) return listed;
  // The name as given is missing (or a dangling link): nothing else to try.
  if (!found || form == split.leaf) return FileError::kFileNotFound;
  fd = OpenRetrying(Join(split.directory, form), flags);
  if (fd < 0) return FileErrorFromErrno(errno, ErrnoContext::kEntry);
  handle = fd;
  return FileError::kNone;
}

FileError PosixFileSystem::Create(std::string_view path, FileHandle& handle) {
  const SplitName split = Split(path);
  std::string form;
  bool found = false;
  const FileError listed = FindCaseForm(split.directory, split.leaf, form, found);
  if (listed == FileError::kPathNotFound) return listed;
  const std::string name = found ? Join(split.directory, form) : std::string(path);
  const int fd = OpenRetrying(name, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
  if (fd < 0) return FileErrorFromErrno(errno, ErrnoContext::kWay);
  handle = fd;
  return FileError::kNone;
}

FileError PosixFileSystem::Close(FileHandle handle) {
  // Linux releases the descriptor even when close answers an error, EINTR
  // included; closing it again could close another part's descriptor.
  if (::close(handle) == 0 || errno == EINTR) return FileError::kNone;
  return FileErrorFromErrno(errno, ErrnoContext::kHandle);
}

FileError PosixFileSystem::Seek(FileHandle handle, std::int64_t offset) {
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) >= 0) return FileError::kNone;
  return FileErrorFromErrno(errno, ErrnoContext::kHandle);
}

FileError PosixFileSystem::Write(FileHandle handle, std::string_view bytes, std::size_t& written) {
  written = 0;
  for (;;) {
    const ssize_t n = ::write(handle, bytes.data(), bytes.size());
    if (n >= 0) {
      written = static_cast<std::size_t>(n);
      return FileError::kNone;
    }
    if (errno != EINTR) return FileErrorFromErrno(errno, ErrnoContext::kHandle);
  }
}

FileError PosixFileSystem::Describe(FileHandle handle, HandleKind& kind) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return FileErrorFromErrno(errno, ErrnoContext::kHandle);
  kind = S_ISREG(st.st_mode)   ? HandleKind::kDiskFile
         : S_ISCHR(st.st_mode) ? HandleKind::kCharacterDevice
                               : HandleKind::kOther;
  return FileError::kNone;
}

}  // namespace machine::host
