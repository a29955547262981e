#include "runtime/files/file_errors.h"

#include <array>

namespace tarnwick::files {
namespace {

using machine::FileError;

struct AnswerRow {
  FileError answer;
  RunTimeError first_open, create, second_open, describe, write, close;
};

// Refusals and device faults. The device faults (write-protected medium
// down to any other device error) raise the same error at every step, as the
// critical-error handler did; "no room" is a full directory on a create
// and a full disk on a write (or at a close that could not keep the data).
// clang-format off
constexpr std::array kAnswerTable{
    //       answer                        1st open              create                2nd open              describe              write                 close
    AnswerRow{FileError::kFileNotFound,     kFileNotFound,        kFileNotFound,        kFileNotFound,        kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},
    AnswerRow{FileError::kPathNotFound,     kPathNotFound,        kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},
    AnswerRow{FileError::kTooManyOpenFiles, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},
    AnswerRow{FileError::kAccessDenied,     kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},
    AnswerRow{FileError::kSharingViolation, kPermissionDenied,    kPathFileAccessError, kPermissionDenied,    kPathFileAccessError, kPermissionDenied,    kPermissionDenied},
    AnswerRow{FileError::kNoRoom,           kPathFileAccessError, kTooManyFiles,        kPathFileAccessError, kPathFileAccessError, kDiskFull,            kDiskFull},
    AnswerRow{FileError::kWriteProtected,   kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied},
    AnswerRow{FileError::kUnitUnknown,      kDeviceUnavailable,   kDeviceUnavailable,   kDeviceUnavailable,   kDeviceUnavailable,   kDeviceUnavailable,   kDeviceUnavailable},
    AnswerRow{FileError::kNotReady,         kDiskNotReady,        kDiskNotReady,        kDiskNotReady,        kDiskNotReady,        kDiskNotReady,        kDiskNotReady},
    AnswerRow{FileError::kMediumUnknown,    kDiskMediaError,      kDiskMediaError,      kDiskMediaError,      kDiskMediaError,      kDiskMediaError,      kDiskMediaError},
    AnswerRow{FileError::kWriteFault,       kDeviceFault,         kDeviceFault,         kDeviceFault,         kDeviceFault,         kDeviceFault,         kDeviceFault},
    AnswerRow{FileError::kDeviceError,      kDeviceIoError,       kDeviceIoError,       kDeviceIoError,       kDeviceIoError,       kDeviceIoError,       kDeviceIoError},
    AnswerRow{FileError::kOther,            kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},
};
// clang-format on

}  // namespace

RunTimeError ErrorFor(FileStep step, FileError answer) {
  // The current directory lives in memory and positioning touches no
  // device: any refusal there is one error.
  if (step == FileStep::kCurrentDirectory) return kDeviceUnavailable;
  if (step == FileStep::kSeek) return kBadRecordNumber;
  for (const AnswerRow& row : kAnswerTable) {
    if (row.answer != answer) continue;
    switch (step) {
      case FileStep::kFirstOpen: return row.first_open;
      case FileStep::kCreate: return row.create;
      case FileStep::kSecondOpen: return row.second_open;
      case FileStep::kDescribe: return row.describe;
      case FileStep::kWrite: return row.write;
      case FileStep::kClose: return row.close;
      case FileStep::kCurrentDirectory:
      case FileStep::kSeek: break;
    }
  }
  return kPathFileAccessError;
}

}  // namespace tarnwick::files
