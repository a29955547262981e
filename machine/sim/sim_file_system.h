// A disk held in memory, for tests: files, directories and devices by
// absolute name, a log of every call, and faults on demand (any call can be
// made to answer any failure, a write can be cut short, the disk can fill).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/file_system.h"

namespace machine::sim {

enum class FileCall : std::uint8_t {
  kCurrentDirectory,
  kOpen,
  kCreate,
  kClose,
  kSeek,
  kWrite,
  kDescribe
};

enum class EntryKind : std::uint8_t { kFile, kDirectory, kCharacterDevice };

struct SimFileCallRecord {
  FileCall call = FileCall::kOpen;
  std::string path;         // open, create
  FileHandle handle = -1;   // the handle used or returned
  std::int64_t offset = 0;  // seek
  std::string bytes;        // write: the bytes asked to be written
  std::size_t written = 0;  // write
  FileError answer = FileError::kNone;
};

class SimFileSystem final : public FileSystem {
 public:
  SimFileSystem();

  FileError CurrentDirectory(std::string& path) override;
  FileError Open(std::string_view path, FileAccess access, FileHandle& handle) override;
  FileError Create(std::string_view path, FileHandle& handle) override;
  FileError Close(FileHandle handle) override;
  FileError Seek(FileHandle handle, std::int64_t offset) override;
  FileError Write(FileHandle handle, std::string_view bytes, std::size_t& written) override;
  FileError Describe(FileHandle handle, HandleKind& kind) override;

  // The disk. Names are absolute; the directories on the way must exist
  // ("/" always does). A read-only file refuses write access.
  void AddDirectory(const std::string& path);
  void AddFile(const std::string& path, std::string content = {}, bool read_only = false);
  void AddDevice(const std::string& path);
  void Remove(const std::string& path);
  // Content of the entry of exactly that name, if it is a file.
  std::optional<std::string> Content(const std::string& path) const;
  bool Exists(const std::string& path) const;

  // The next calls of `call`, after `skip` that go through, answer `error`
  // (a failed close still releases its handle). Several faults queue up.
  void Fail(FileCall call, FileError error, int skip = 0);
  // The next write, after `skip`, writes only `bytes` bytes and answers kNone.
  void ShortWrite(std::size_t bytes, int skip = 0);
  // Bytes of file content the disk holds in all; a write that would pass it
  // writes what fits (a short write).
  std::optional<std::size_t> capacity;

  std::string current_directory = "/GAME";
  std::vector<SimFileCallRecord> calls;
  // Called after each call is logged, e.g. to see what else happened by then.
  std::function<void(const SimFileCallRecord&)> on_call;
  std::size_t OpenHandles() const { return handles_.size(); }
  std::size_t CallCount(FileCall call) const;

 private:
  struct Entry {
    EntryKind kind = EntryKind::kFile;
    std::string content;
    bool read_only = false;
  };
  struct Handle {
    std::string path;
    std::int64_t pointer = 0;
    bool writable = false;
  };
  struct Fault {
    FileCall call;
    int skip;
    FileError error;
    std::optional<std::size_t> short_write;
  };

  // The fault for this call, if one is due.
  std::optional<Fault> TakeFault(FileCall call);
  // The entry's name in the directory, matched as the disk matches names.
  std::optional<std::string> Lookup(std::string_view path) const;
  bool DirectoryExists(std::string_view path) const;
  std::size_t Used() const;
  FileError Log(const SimFileCallRecord& record);

  std::map<std::string, Entry> entries_;
  std::map<FileHandle, Handle> handles_;
  std::vector<Fault> faults_;
  FileHandle next_handle_ = 5;
};

}  // namespace machine::sim
