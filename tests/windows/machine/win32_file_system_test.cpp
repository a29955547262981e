// The Win32 file system under Wine: names in any letter case, refusals of
// what is no file to patch, and the sharing violation of a file another
// handle holds without sharing.
#include "machine/windows/system/win32_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using machine::ErrorContext;
using machine::FileAccess;
using machine::FileError;
using machine::FileHandle;
using machine::HandleKind;
using machine::windows::FileErrorFromWin32;
using machine::windows::Win32FileSystem;

// A fresh directory under the temporary directory, '/'-separated.
class ScratchDir {
 public:
  // The process id keeps test processes that run at the same time out of each other's directories.
  // GetTempPathW ends its answer with a backslash, so the name is appended directly.
  ScratchDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    wide_ = std::wstring(base) + L"tarnwick-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    CreateDirectoryW(wide_.c_str(), nullptr);
    // Each wide character is cut to one byte, so the narrow path matches the wide one only for an
    // ASCII temporary directory.
    for (wchar_t c : wide_) path_ += c == L'\\' ? '/' : static_cast<char>(c);
  }
  // RemoveDirectoryW removes only empty directories, so the names the tests use go first; a test
  // that leaves another name behind must add it here. Calls for names that are absent simply fail
  // and are ignored.
  ~ScratchDir() {
    for (const wchar_t* name : {L"\\NASCAR.EXE", L"\\nascar.exe"}) {
      // DeleteFileW refuses a file with the read-only attribute, so that is cleared first.
      SetFileAttributesW((wide_ + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((wide_ + name).c_str());
    }
    // DeleteFileW does not remove directories, and one test makes a directory of this name.
    RemoveDirectoryW((wide_ + L"\\nascar.exe").c_str());
    RemoveDirectoryW(wide_.c_str());
  }
  std::string operator/(const char* leaf) const { return path_ + "/" + leaf; }
  // The backslash form for direct Win32 calls, naming the same entry that operator/ names for the
  // file system under test.
  std::wstring Wide(const wchar_t* leaf) const { return wide_ + L"\\" + leaf; }

 private:
  std::wstring wide_;
  std::string path_;
};

// One file goes through its whole life: created in upper case, written, closed, then reopened in
// lower case. The later refusals depend on that file still being there.
TEST(Win32FileSystem, OpensANameInAnyCaseAndNeverCreatesOverOne) {
  ScratchDir dir;
  Win32FileSystem fs;
  FileHandle h = 0;
  ASSERT_EQ(fs.Create(dir / "NASCAR.EXE", h), FileError::kNone);
  std::size_t written = 0;
  ASSERT_EQ(fs.Write(h, "abc", written), FileError::kNone);
  EXPECT_EQ(written, 3u);
  HandleKind kind{};
  ASSERT_EQ(fs.Describe(h, kind), FileError::kNone);
  EXPECT_EQ(kind, HandleKind::kDiskFile);
  ASSERT_EQ(fs.Close(h), FileError::kNone);

  ASSERT_EQ(fs.Open(dir / "nascar.exe", FileAccess::kReadWrite, h), FileError::kNone);
  EXPECT_EQ(fs.Seek(h, 1), FileError::kNone);
  EXPECT_EQ(fs.Close(h), FileError::kNone);
  // The existing file differs in case only, so creating it again must fail instead of emptying it.
  EXPECT_EQ(fs.Create(dir / "nascar.exe", h), FileError::kAccessDenied);
  EXPECT_EQ(fs.Open(dir / "missing.exe", FileAccess::kReadWrite, h), FileError::kFileNotFound);
  // A missing folder on the way is told apart from a missing last name, which the line above
  // expects as kFileNotFound.
  EXPECT_EQ(fs.Open(dir / "no-dir/nascar.exe", FileAccess::kReadWrite, h),
            FileError::kPathNotFound);
  EXPECT_EQ(fs.Close(h), FileError::kOther) << "a handle closed once is gone";
}

// The two refusals come at different steps: a directory already fails to open, while the NUL
// device opens normally and only Describe shows that it is no disk file.
TEST(Win32FileSystem, RefusesADirectoryAndTellsADeviceFromAFile) {
  ScratchDir dir;
  Win32FileSystem fs;
  ASSERT_TRUE(CreateDirectoryW(dir.Wide(L"nascar.exe").c_str(), nullptr));
  FileHandle h = 0;
  EXPECT_EQ(fs.Open(dir / "nascar.exe", FileAccess::kReadWrite, h), FileError::kAccessDenied);
  ASSERT_EQ(fs.Open("NUL", FileAccess::kReadWrite, h), FileError::kNone);
  HandleKind kind{};
  ASSERT_EQ(fs.Describe(h, kind), FileError::kNone);
  EXPECT_EQ(kind, HandleKind::kCharacterDevice);
  fs.Close(h);
}

TEST(Win32FileSystem, AFileHeldWithoutSharingIsASharingViolation) {
  ScratchDir dir;
  Win32FileSystem fs;
  // Share mode 0 shuts out every other open, even one from this same process.
  const HANDLE held = CreateFileW(dir.Wide(L"NASCAR.EXE").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  FileHandle h = 0;
  EXPECT_EQ(fs.Open(dir / "nascar.exe", FileAccess::kReadWrite, h), FileError::kSharingViolation);
  CloseHandle(held);
  // The same call succeeds once the holder has closed, which shows that the sharing alone caused
  // the failure.
  ASSERT_EQ(fs.Open(dir / "nascar.exe", FileAccess::kReadWrite, h), FileError::kNone);
  fs.Close(h);
}

// The context matters as well as the error: ERROR_FILE_NOT_FOUND is kFileNotFound for the entry
// itself but kPathNotFound on the way to it. Sharing and lock violations fall together into one
// answer, and ERROR_INVALID_PARAMETER stands for an error that has no answer of its own and
// becomes kOther.
TEST(Win32FileSystem, TheErrorTableByContext) {
  struct Row {
    DWORD error;
    ErrorContext context;
    FileError answer;
  };
  const Row rows[] = {
      {ERROR_FILE_NOT_FOUND, ErrorContext::kEntry, FileError::kFileNotFound},
      {ERROR_FILE_NOT_FOUND, ErrorContext::kWay, FileError::kPathNotFound},
      {ERROR_ACCESS_DENIED, ErrorContext::kEntry, FileError::kAccessDenied},
      {ERROR_FILE_EXISTS, ErrorContext::kWay, FileError::kAccessDenied},
      {ERROR_SHARING_VIOLATION, ErrorContext::kEntry, FileError::kSharingViolation},
      {ERROR_LOCK_VIOLATION, ErrorContext::kHandle, FileError::kSharingViolation},
      {ERROR_DISK_FULL, ErrorContext::kHandle, FileError::kNoRoom},
      {ERROR_WRITE_PROTECT, ErrorContext::kHandle, FileError::kWriteProtected},
      {ERROR_NOT_READY, ErrorContext::kEntry, FileError::kNotReady},
      {ERROR_CRC, ErrorContext::kHandle, FileError::kDeviceError},
      {ERROR_INVALID_PARAMETER, ErrorContext::kHandle, FileError::kOther},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FileErrorFromWin32(r.error, r.context), r.answer) << r.error;
  }
}

}  // namespace
