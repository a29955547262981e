#include "machine/posix/system/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "machine/native/case_form_lookup.h"
#include "machine/native/system_error_table.h"
#include "machine/posix/os/file_lock.h"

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
// Sent to the lock's waiting thread when its wait is given up; the handler
// does nothing but interrupt the blocked call.
constexpr int kWaitEnd = SIGURG;
void OnWaitEnd(int) {}

// Where no waiting thread can be made, the lock is tried this often.
constexpr long long kThreadlessRetryMs = 100;

long long MsUntil(std::chrono::steady_clock::time_point until) {
  return std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
      .count();
}

// One wait for a lock, shared by the main flow and the waiting thread.
struct LockWait {
  LockWait(int file, bool writing) : fd(file), for_writing(writing) {}
  int fd;
  bool for_writing;
  std::atomic<bool> give_up{false};  // set by the main flow, read by the thread
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;   // under lock: the thread's answer is in
  int answer = EINTR;  // under lock: 0, or the lock call's errno
};

void WaitOnLock(LockWait& w, FlowWake* wake) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, kWaitEnd);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  int answer = EINTR;
  while (!w.give_up.load()) {
    answer = os::LockWholeFile(w.fd, w.for_writing, true);
    if (answer != EINTR) break;
  }
  {
    const std::lock_guard<std::mutex> hold(w.lock);
    w.done = true;
    w.answer = answer;
  }
  w.finished.notify_all();
  if (wake) wake->Raise();
}

// The lock call's answer once it is taken, a raise of wake came or wait_ms
// passed (-1: no limit); EINTR when it was given up.
int WaitForLock(int fd, bool for_writing, int wait_ms, FlowWake* wake) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnWaitEnd;  // without SA_RESTART: the call returns
  sigaction(kWaitEnd, &action, nullptr);
  LockWait w{fd, for_writing};
  using Clock = std::chrono::steady_clock;
  const bool limited = wait_ms >= 0;
  const Clock::time_point until =
      limited ? Clock::now() + std::chrono::milliseconds(wait_ms) : Clock::time_point::max();
  // The thread takes no signal but its own ending.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread waiter;
  try {
    waiter = std::thread(WaitOnLock, std::ref(w), wake);
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  std::unique_lock<std::mutex> hold(w.lock);
  if (!waiter.joinable()) {
    // No thread to block in the lock call: tries at a slower pace, each wait
    // still ended by the wake.
    hold.unlock();
    for (;;) {
      const int answer = os::LockWholeFile(fd, for_writing, false);
      if (answer != EAGAIN && answer != EACCES) return answer;
      const auto left = limited ? MsUntil(until) : kThreadlessRetryMs;
      if (left <= 0) return answer;
      const int slice = static_cast<int>(std::min<long long>(left, kThreadlessRetryMs));
      if (wake && wake->Wait(-1, slice) == FlowWake::Woke::kRaised) return EINTR;
      if (!wake) ::poll(nullptr, 0, slice);
    }
  }
  if (wake) {
    while (!w.done) {
      const long long left = limited ? MsUntil(until) : -1;
      if (limited && left <= 0) break;
      hold.unlock();
      const FlowWake::Woke woke = wake->Wait(-1, static_cast<int>(left));
      hold.lock();
      if (woke == FlowWake::Woke::kRaised && !w.done) break;  // back to the caller's break test
    }
  } else if (limited) {
    w.finished.wait_until(hold, until, [&] { return w.done; });
  } else {
    w.finished.wait(hold, [&] { return w.done; });
  }
  // Given up: the signal is sent again until the thread has left, since one
  // that lands just before the blocking call does not end it.
  w.give_up.store(true);
  while (!w.done) {
    pthread_kill(waiter.native_handle(), kWaitEnd);
    w.finished.wait_for(hold, std::chrono::milliseconds(1), [&] { return w.done; });
  }
  const int answer = w.answer;
  hold.unlock();
  waiter.join();
  return answer;
}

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

PosixFileSystem::PosixFileSystem(FlowWake* wake) : wake_(wake) {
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
  // The bytes on the medium first, as a DOS close wrote its buffers out: a
  // write the disk refuses now (EIO, ENOSPC) is the close's error. A file
  // that cannot be synchronised (a pipe, a device) answers EINVAL: nothing
  // to make durable.
  int sync_error = 0;
  while (::fdatasync(handle) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != EROFS) sync_error = errno;
    break;
  }
  // Linux releases the descriptor even when close answers an error, EINTR
  // included; closing it again could close another part's descriptor.
  const bool closed = ::close(handle) == 0 || errno == EINTR;
  const int close_error = errno;
  if (sync_error != 0) return FileErrorFromErrno(sync_error, ErrorContext::kHandle);
  if (closed) return FileError::kNone;
  return FileErrorFromErrno(close_error, ErrorContext::kHandle);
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
  bool for_writing = true;
  int answer = 0;
  for (;;) {
    answer = os::LockWholeFile(handle, for_writing, false);
    if (answer == EBADF && for_writing) {
      for_writing = false;  // opened for reading only
      continue;
    }
    if (answer != EINTR) break;
  }
  if ((answer == EAGAIN || answer == EACCES) && wait_ms != 0) {
    answer = WaitForLock(handle, for_writing, wait_ms, wake_);
  }
  if (answer == 0) return FileError::kNone;
  if (answer == EAGAIN || answer == EACCES || answer == EINTR) return FileError::kSharingViolation;
  return FileError::kNone;
}

}  // namespace machine::posix
