/*
 * Answers the program's file calls with Win32 calls and turns each failure into a FileError
 * through one table, read according to what was being attempted. Open and Create put a system
 * handle into a slot of handles_ and give out its number; the later calls look that number up
 * again, and Close empties the slot. The mutex guards the slots only and is not held during file
 * input or output. Open and Create also share a directory listing, which they pass to the lookup
 * of a name's other case forms.
 */
#include "machine/windows/system/win32_file_system.h"

#include <functional>

#include "machine/native/case_form_lookup.h"
#include "machine/path_parts.h"
#include "machine/windows/system/wide_text.h"

namespace machine::windows {
namespace {

using ErrorRow = SystemErrorRow<DWORD>;

// Not in every SDK's winerror.h.
constexpr DWORD kDiskQuotaExceeded = 1295;

using enum FileError;
// The three answers after each code are for the three contexts, so one code can mean different
// things: ERROR_FILE_NOT_FOUND is kFileNotFound for an open, but kPathNotFound for a create, which
// does not need the name to exist.
constexpr ErrorRow kErrorTable[] = {
    // The name is missing; on a create only a directory on the way can be.
    ErrorRow{ERROR_FILE_NOT_FOUND, kFileNotFound, kPathNotFound, kFileNotFound},
    ErrorRow{ERROR_PATH_NOT_FOUND, kPathNotFound, kPathNotFound, kOther},
    ErrorRow{ERROR_INVALID_NAME, kPathNotFound, kPathNotFound, kOther},
    ErrorRow{ERROR_BAD_PATHNAME, kPathNotFound, kPathNotFound, kOther},
    ErrorRow{ERROR_FILENAME_EXCED_RANGE, kPathNotFound, kPathNotFound, kOther},
    ErrorRow{ERROR_DIRECTORY, kPathNotFound, kPathNotFound, kOther},
    ErrorRow{ERROR_BAD_NETPATH, kPathNotFound, kPathNotFound, kOther},
    ErrorRow{ERROR_BAD_NET_NAME, kPathNotFound, kPathNotFound, kOther},
    // A symbolic link that loops.
    ErrorRow{ERROR_CANT_RESOLVE_FILENAME, kPathNotFound, kPathNotFound, kOther},
    // The read-only attribute, a directory, a file being deleted, no right.
    ErrorRow{ERROR_ACCESS_DENIED, kAccessDenied, kAccessDenied, kAccessDenied},
    ErrorRow{ERROR_CANT_ACCESS_FILE, kAccessDenied, kAccessDenied, kAccessDenied},
    // Create: the name is taken (a dangling link, or a file that appeared).
    ErrorRow{ERROR_FILE_EXISTS, kAccessDenied, kAccessDenied, kOther},
    ErrorRow{ERROR_ALREADY_EXISTS, kAccessDenied, kAccessDenied, kOther},
    // Another program holds the file without sharing it, or a range locked.
    ErrorRow{ERROR_SHARING_VIOLATION, kSharingViolation, kSharingViolation, kSharingViolation},
    ErrorRow{ERROR_LOCK_VIOLATION, kSharingViolation, kSharingViolation, kSharingViolation},
    ErrorRow{ERROR_USER_MAPPED_FILE, kSharingViolation, kSharingViolation, kSharingViolation},
    ErrorRow{ERROR_WRITE_PROTECT, kWriteProtected, kWriteProtected, kWriteProtected},
    ErrorRow{ERROR_TOO_MANY_OPEN_FILES, kTooManyOpenFiles, kTooManyOpenFiles, kTooManyOpenFiles},
    ErrorRow{ERROR_NO_MORE_FILES, kTooManyOpenFiles, kTooManyOpenFiles, kOther},
    // No room on the volume, a quota, the largest file the volume takes.
    ErrorRow{ERROR_DISK_FULL, kNoRoom, kNoRoom, kNoRoom},
    ErrorRow{ERROR_HANDLE_DISK_FULL, kNoRoom, kNoRoom, kNoRoom},
    ErrorRow{kDiskQuotaExceeded, kNoRoom, kNoRoom, kNoRoom},
    ErrorRow{ERROR_FILE_TOO_LARGE, kNoRoom, kNoRoom, kNoRoom},
    ErrorRow{ERROR_BAD_UNIT, kUnitUnknown, kUnitUnknown, kUnitUnknown},
    ErrorRow{ERROR_DEV_NOT_EXIST, kUnitUnknown, kUnitUnknown, kUnitUnknown},
    ErrorRow{ERROR_BAD_DEVICE, kUnitUnknown, kUnitUnknown, kUnitUnknown},
    ErrorRow{ERROR_NOT_READY, kNotReady, kNotReady, kNotReady},
    ErrorRow{ERROR_NO_MEDIA_IN_DRIVE, kNotReady, kNotReady, kNotReady},
    ErrorRow{ERROR_DEVICE_NOT_CONNECTED, kNotReady, kNotReady, kNotReady},
    ErrorRow{ERROR_NOT_DOS_DISK, kMediumUnknown, kMediumUnknown, kMediumUnknown},
    ErrorRow{ERROR_UNRECOGNIZED_MEDIA, kMediumUnknown, kMediumUnknown, kMediumUnknown},
    ErrorRow{ERROR_WRITE_FAULT, kWriteFault, kWriteFault, kWriteFault},
    ErrorRow{ERROR_CRC, kDeviceError, kDeviceError, kDeviceError},
    ErrorRow{ERROR_SEEK, kDeviceError, kDeviceError, kDeviceError},
    ErrorRow{ERROR_SECTOR_NOT_FOUND, kDeviceError, kDeviceError, kDeviceError},
    ErrorRow{ERROR_READ_FAULT, kDeviceError, kDeviceError, kDeviceError},
    ErrorRow{ERROR_GEN_FAILURE, kDeviceError, kDeviceError, kDeviceError},
    ErrorRow{ERROR_IO_DEVICE, kDeviceError, kDeviceError, kDeviceError},
    ErrorRow{ERROR_NETNAME_DELETED, kDeviceError, kDeviceError, kDeviceError},
    ErrorRow{ERROR_UNEXP_NET_ERR, kDeviceError, kDeviceError, kDeviceError},
};

std::wstring SystemName(std::string_view path) {
  std::wstring name = Widen(path);
  for (wchar_t& c : name) {
    if (c == L'/') c = L'\\';
  }
  return name;
}

// A value outside the enum ends in read access, the one that cannot change a file.
DWORD AccessRights(FileAccess access) {
  switch (access) {
    case FileAccess::kRead: return GENERIC_READ;
    case FileAccess::kWrite: return GENERIC_WRITE;
    case FileAccess::kReadWrite: return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

// Others may go on reading and writing the file while it is open here; a
// program that holds it without sharing makes the open fail.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Reads the directory's names.
FileError ListDirectory(const std::string& directory,
                        const std::function<void(std::string_view)>& each) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(SystemName(JoinPath(directory, "*")).c_str(),
                                       FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Elsewhere "*" matches at least "." and "..", so finding nothing is no failure here.
    if (error == ERROR_FILE_NOT_FOUND) return FileError::kNone;  // an empty root
    return FileErrorFromWin32(error, ErrorContext::kWay);
  }
  do {
    // The view points into a temporary string: `each` must copy a name it wants to keep. "." and
    // ".." are passed on too.
    each(Narrow(data.cFileName));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return FileError::kNone;
}

}  // namespace

FileError FileErrorFromWin32(DWORD error, ErrorContext context) {
  return FileErrorFromTable(kErrorTable, error, context);
}

// Takes over the handle and returns its slot number plus one, so 0 is never a valid FileHandle.
// The lowest free slot is used first: with slots {A, free, C} the answer is 2. A closed number can
// therefore come back for another file.
FileHandle Win32FileSystem::Keep(HANDLE h) {
  const std::lock_guard<std::mutex> hold(lock_);
  for (std::size_t i = 0; i < handles_.size(); ++i) {
    if (!handles_[i]) {
      handles_[i] = h;
      return static_cast<FileHandle>(i + 1);
    }
  }
  handles_.push_back(h);
  return static_cast<FileHandle>(handles_.size());
}

// Gives nullptr for a number out of range and for a closed one alike, so callers need a single
// test. The lock ends with the lookup; the handle must stay open while the caller uses it.
HANDLE Win32FileSystem::Find(FileHandle handle) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (handle < 1 || static_cast<std::size_t>(handle) > handles_.size()) return nullptr;
  return handles_[static_cast<std::size_t>(handle) - 1];
}

FileError Win32FileSystem::CurrentDirectory(std::string& path) {
  // With no buffer the call returns the size including the final null, and with one the length
  // without it: for C:\abc n is 7 and got is 6, hence the resize.
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return FileErrorFromWin32(GetLastError(), ErrorContext::kHandle);
  std::wstring wide(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, wide.data());
  if (got == 0 || got >= n) return FileErrorFromWin32(GetLastError(), ErrorContext::kHandle);
  wide.resize(got);
  path = Narrow(wide);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return FileError::kNone;
}

FileError Win32FileSystem::Open(std::string_view path, FileAccess access, FileHandle& handle) {
  const DWORD rights = AccessRights(access);
  HANDLE h = CreateFileW(SystemName(path).c_str(), rights, kShare, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Only a missing last name leads to the search. A missing directory on the way is
    // ERROR_PATH_NOT_FOUND and is answered at once.
    if (error != ERROR_FILE_NOT_FOUND) return FileErrorFromWin32(error, ErrorContext::kEntry);
    // A directory made case-sensitive: look for the name's other case forms.
    std::string form;
    if (const FileError e = OtherCaseFormToOpen(path, ListDirectory, form); e != FileError::kNone)
      return e;
    h = CreateFileW(SystemName(form).c_str(), rights, kShare, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // The name came from a listing that may be out of date by now, so this open can fail like the
    // first.
    if (h == INVALID_HANDLE_VALUE) {
      return FileErrorFromWin32(GetLastError(), ErrorContext::kEntry);
    }
  }
  handle = Keep(h);
  return FileError::kNone;
}

FileError Win32FileSystem::Create(std::string_view path, FileHandle& handle) {
  std::string name;
  // The lookup comes before the system call, not after a miss as in Open: in a case-sensitive
  // directory CREATE_NEW would succeed beside a name that differs only in letter case.
  if (const FileError e = CaseFormToCreate(path, ListDirectory, name); e != FileError::kNone)
    return e;
  // CREATE_NEW with the reparse point itself: an existing name, a dangling
  // link included, is never followed or replaced.
  const HANDLE h = CreateFileW(SystemName(name).c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FileErrorFromWin32(GetLastError(), ErrorContext::kWay);
  handle = Keep(h);
  return FileError::kNone;
}

FileError Win32FileSystem::Close(FileHandle handle) {
  HANDLE h = nullptr;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (handle < 1 || static_cast<std::size_t>(handle) > handles_.size()) {
      // ERROR_INVALID_HANDLE has no row in the table, so a bad number is answered with kOther,
      // here and in the other calls.
      return FileErrorFromWin32(ERROR_INVALID_HANDLE, ErrorContext::kHandle);
    }
    // Emptying the slot under the lock lets only one of two closes get the handle; the other finds
    // nullptr. The slot stays free even if CloseHandle then fails.
    std::swap(h, handles_[static_cast<std::size_t>(handle) - 1]);
  }
  if (!h) return FileErrorFromWin32(ERROR_INVALID_HANDLE, ErrorContext::kHandle);
  if (CloseHandle(h)) return FileError::kNone;
  return FileErrorFromWin32(GetLastError(), ErrorContext::kHandle);
}

// Counts from the start of the file. An offset past the end is accepted and the file grows only at
// a later write; a negative one is refused by the system.
FileError Win32FileSystem::Seek(FileHandle handle, std::int64_t offset) {
  const HANDLE h = Find(handle);
  if (!h) return FileErrorFromWin32(ERROR_INVALID_HANDLE, ErrorContext::kHandle);
  LARGE_INTEGER to;
  to.QuadPart = offset;
  if (SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) return FileError::kNone;
  return FileErrorFromWin32(GetLastError(), ErrorContext::kHandle);
}

FileError Win32FileSystem::Write(FileHandle handle, std::string_view bytes, std::size_t& written) {
  // Cleared first, so that every failure reports 0 bytes. On success the caller should compare it
  // with the size asked for.
  written = 0;
  const HANDLE h = Find(handle);
  if (!h) return FileErrorFromWin32(ERROR_INVALID_HANDLE, ErrorContext::kHandle);
  DWORD n = 0;
  if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) {
    return FileErrorFromWin32(GetLastError(), ErrorContext::kHandle);
  }
  written = n;
  return FileError::kNone;
}

FileError Win32FileSystem::Describe(FileHandle handle, HandleKind& kind) {
  const HANDLE h = Find(handle);
  if (!h) return FileErrorFromWin32(ERROR_INVALID_HANDLE, ErrorContext::kHandle);
  // FILE_TYPE_UNKNOWN is both a real answer and the sign of a failure. Only the last error tells
  // them apart, so an old one must be cleared first.
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    return FileErrorFromWin32(GetLastError(), ErrorContext::kHandle);
  }
  BY_HANDLE_FILE_INFORMATION info;
  // A directory's handle also has the disk type; the attribute sorts it out, and it is reported as
  // kOther, like a pipe.
  const bool directory = type == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  kind = type == FILE_TYPE_DISK && !directory ? HandleKind::kDiskFile
         : type == FILE_TYPE_CHAR             ? HandleKind::kCharacterDevice
                                              : HandleKind::kOther;
  return FileError::kNone;
}

// Tries at once, then after each pause. kNone means that the caller may go on, not that a lock is
// held: an unknown handle, or a volume that refuses locks for another reason than a rival, gives
// it too.
FileError Win32FileSystem::Lock(FileHandle handle, int wait_ms) {
  const HANDLE h = Find(handle);
  if (!h) return FileError::kNone;
  // Counts the pauses, not the time on a clock. A wait_ms of 50 tries at 0, 20, 40 and 60 and then
  // gives up; 0 tries once, and a negative value has no limit.
  for (long long waited = 0;; waited += kLockRetryMs) {
    OVERLAPPED from_start{};
    // The zeroed OVERLAPPED sets the range's start at offset 0, and the two MAXDWORD halves make
    // its length reach past any real end, so bytes added later are covered too.
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &from_start)) {
      return FileError::kNone;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) return FileError::kNone;  // no locks here
    if (wait_ms >= 0 && waited >= wait_ms) return FileError::kSharingViolation;
    // With no `ready` handle this is a plain pause that the enders can cut short; without enders
    // it sleeps the full 20 ms.
    if (WaitUnlessEnded(nullptr, DWORD{kLockRetryMs}, enders_) == WaitEnd::kEnded) {
      return FileError::kSharingViolation;  // the caller looks for the break
    }
  }
}

}  // namespace machine::windows
