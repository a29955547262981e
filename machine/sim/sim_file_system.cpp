/*
 * Keeps a disk as a map from absolute name to entry and open files as a second map from handle to
 * name, pointer and write permission. A handle holds no content: writes go through its name to the
 * entry, so handles on one file share its bytes. Each file call fills a record, lets a queued
 * fault override the normal outcome, and ends in the log, which also supplies its return value.
 * Tests set up entries and faults first, then read the log and the content.
 */
#include "machine/sim/sim_file_system.h"

#include <algorithm>

#include "machine/path_parts.h"

namespace machine::sim {
namespace {

std::string_view ParentOf(std::string_view path) {
  const std::string_view directory = SplitPath(path).directory;
  // A name without a slash counts as lying in the root.
  return directory.empty() ? "/" : directory;
}

std::string_view LeafOf(std::string_view path) { return SplitPath(path).leaf; }

// The record starts with the answer kNone, so the calls set an answer only where they fail.
SimFileCallRecord Begin(FileCall call, std::string_view path = {}) {
  SimFileCallRecord record;
  record.call = call;
  record.path.assign(path);
  return record;
}

}  // namespace

// Matches the default current_directory, so files can be created there without further setup.
SimFileSystem::SimFileSystem() { AddDirectory("/GAME"); }

void SimFileSystem::AddDirectory(const std::string& path) {
  entries_[path] = Entry{EntryKind::kDirectory, {}, false};
}

void SimFileSystem::AddFile(const std::string& path, std::string content, bool read_only) {
  entries_[path] = Entry{EntryKind::kFile, std::move(content), read_only};
}

void SimFileSystem::AddDevice(const std::string& path) {
  entries_[path] = Entry{EntryKind::kCharacterDevice, {}, false};
}

void SimFileSystem::Remove(const std::string& path) { entries_.erase(path); }

std::optional<std::string> SimFileSystem::Content(const std::string& path) const {
  const auto it = entries_.find(path);
  if (it == entries_.end() || it->second.kind != EntryKind::kFile) return std::nullopt;
  return it->second.content;
}

bool SimFileSystem::Exists(const std::string& path) const { return entries_.count(path) != 0; }

void SimFileSystem::Fail(FileCall call, FileError error, int skip) {
  faults_.push_back(Fault{call, skip, error, std::nullopt});
}

void SimFileSystem::ShortWrite(std::size_t bytes, int skip) {
  faults_.push_back(Fault{FileCall::kWrite, skip, FileError::kNone, bytes});
}

std::size_t SimFileSystem::CallCount(FileCall call) const {
  return static_cast<std::size_t>(std::count_if(
      calls.begin(), calls.end(), [call](const SimFileCallRecord& r) { return r.call == call; }));
}

// Only the first queued fault of this kind is looked at, so the skip of a later one starts
// counting once the earlier one is used up. Two write faults queued with skip 1 each give: passes,
// fails, passes, fails. Faults for other calls are stepped over and keep their place.
std::optional<SimFileSystem::Fault> SimFileSystem::TakeFault(FileCall call) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->call != call) continue;
    if (it->skip > 0) {
      --it->skip;
      return std::nullopt;
    }
    // Copied before the erase, which ends the life of the queued element.
    Fault fault = *it;
    faults_.erase(it);
    return fault;
  }
  return std::nullopt;
}

bool SimFileSystem::DirectoryExists(std::string_view path) const {
  if (path == "/") return true;
  const auto it = entries_.find(std::string(path));
  return it != entries_.end() && it->second.kind == EntryKind::kDirectory;
}

std::optional<std::string> SimFileSystem::Lookup(std::string_view path) const {
  const std::string_view parent = ParentOf(path);
  const std::string_view leaf = LeafOf(path);
  std::string best;
  bool found = false;
  for (const auto& [name, entry] : entries_) {
    // The directory part must match exactly; only the last component is compared without regard to
    // case. The root is passed over because its own parent also comes out as "/", which would make
    // it an entry of itself.
    if (name == "/" || ParentOf(name) != parent) continue;
    const std::string_view entry_leaf = LeafOf(name);
    if (SameNameIgnoringCase(entry_leaf, leaf)) ConsiderCaseForm(entry_leaf, best, found);
  }
  if (!found) return std::nullopt;
  std::string full(parent);
  if (full.back() != '/') full += '/';
  return full + best;
}

std::size_t SimFileSystem::Used() const {
  std::size_t used = 0;
  for (const auto& [name, entry] : entries_) used += entry.content.size();
  return used;
}

// The record is stored before on_call runs, so the callback already finds this call counted in the
// log.
FileError SimFileSystem::Log(const SimFileCallRecord& record) {
  calls.push_back(record);
  if (on_call) on_call(calls.back());
  return record.answer;
}

FileError SimFileSystem::CurrentDirectory(std::string& path) {
  SimFileCallRecord record = Begin(FileCall::kCurrentDirectory);
  if (auto fault = TakeFault(FileCall::kCurrentDirectory)) {
    record.answer = fault->error;
  } else {
    path = current_directory;
  }
  return Log(record);
}

FileError SimFileSystem::Open(std::string_view path, FileAccess access, FileHandle& handle) {
  SimFileCallRecord record = Begin(FileCall::kOpen, path);
  const std::optional<std::string> name = Lookup(path);
  // The fault is taken before the normal checks, so it is used up even by a call that would have
  // failed anyway.
  if (auto fault = TakeFault(FileCall::kOpen)) {
    record.answer = fault->error;
  } else if (!DirectoryExists(ParentOf(path))) {
    record.answer = FileError::kPathNotFound;
  } else if (!name) {
    record.answer = FileError::kFileNotFound;
  } else {
    const Entry& entry = entries_.at(*name);
    const bool writing = access != FileAccess::kRead;
    if (entry.kind == EntryKind::kDirectory || (writing && entry.read_only)) {
      record.answer = FileError::kAccessDenied;
    } else {
      // Handle numbers only go up, so a closed one is not given to a later file. The handle keeps
      // the name as the disk spells it, which later calls look up exactly.
      handle = next_handle_++;
      handles_[handle] = Handle{*name, 0, writing};
      record.handle = handle;
    }
  }
  return Log(record);
}

FileError SimFileSystem::Create(std::string_view path, FileHandle& handle) {
  SimFileCallRecord record = Begin(FileCall::kCreate, path);
  if (auto fault = TakeFault(FileCall::kCreate)) {
    record.answer = fault->error;
  } else if (!DirectoryExists(ParentOf(path))) {
    record.answer = FileError::kPathNotFound;
  } else if (Lookup(path)) {
    // An existing entry is never truncated: a name that differs only in case, or that belongs to a
    // directory, is refused too.
    record.answer = FileError::kAccessDenied;
  } else {
    entries_[std::string(path)] = Entry{};
    handle = next_handle_++;
    handles_[handle] = Handle{std::string(path), 0, true};
    record.handle = handle;
  }
  return Log(record);
}

FileError SimFileSystem::Close(FileHandle handle) {
  SimFileCallRecord record = Begin(FileCall::kClose);
  record.handle = handle;
  // Erased before the fault is looked at, so that a close made to fail still frees the handle.
  const bool known = handles_.erase(handle) != 0;
  if (auto fault = TakeFault(FileCall::kClose)) {
    record.answer = fault->error;
  } else if (!known) {
    record.answer = FileError::kOther;
  }
  return Log(record);
}

FileError SimFileSystem::Seek(FileHandle handle, std::int64_t offset) {
  SimFileCallRecord record = Begin(FileCall::kSeek);
  record.handle = handle;
  record.offset = offset;
  const auto it = handles_.find(handle);
  if (auto fault = TakeFault(FileCall::kSeek)) {
    record.answer = fault->error;
  } else if (it == handles_.end() || offset < 0) {
    record.answer = FileError::kOther;
  } else {
    // A pointer past the end is accepted and changes no content; a later write fills the gap.
    it->second.pointer = offset;
  }
  return Log(record);
}

FileError SimFileSystem::Write(FileHandle handle, std::string_view bytes, std::size_t& written) {
  SimFileCallRecord record = Begin(FileCall::kWrite);
  record.handle = handle;
  record.bytes.assign(bytes);
  written = 0;
  const auto it = handles_.find(handle);
  std::optional<Fault> fault = TakeFault(FileCall::kWrite);
  // A fault with a short_write count is no failure: it goes on to the normal path and only limits
  // the count there, even when that limit is 0.
  if (fault && !fault->short_write) {
    record.answer = fault->error;
  } else if (it == handles_.end() || !it->second.writable) {
    record.answer = FileError::kOther;
  } else {
    Handle& h = it->second;
    std::string& content = entries_.at(h.path).content;
    std::size_t count = bytes.size();
    if (fault) count = std::min(count, *fault->short_write);
    if (capacity) {
      const std::size_t pointer = static_cast<std::size_t>(h.pointer);
      const std::size_t end = pointer + count;
      // Only bytes past the present end need room, so overwriting existing content works on a full
      // disk.
      const std::size_t growth = end > content.size() ? end - content.size() : 0;
      const std::size_t used = Used();
      const std::size_t room = *capacity > used ? *capacity - used : 0;
      if (growth > room) {
        // What fits: the gap up to the pointer first, then the bytes.
        const std::size_t new_end = content.size() + room;
        // With 10 bytes of content, the pointer at 14, 6 bytes to write and room for 7, the file
        // can reach 17: 4 bytes go to the gap and 3 of the 6 are written. With room for 4 or less
        // nothing is written and the file does not grow.
        count = new_end > pointer ? std::min(count, new_end - pointer) : 0;
      }
    }
    if (count > 0) {
      const std::size_t pointer = static_cast<std::size_t>(h.pointer);
      // Growing first fills any gap with zero bytes and keeps the pointer within the string, as
      // replace requires. Content beyond the written range stays.
      if (content.size() < pointer + count) content.resize(pointer + count, '\0');
      content.replace(pointer, count, bytes.substr(0, count));
      h.pointer += static_cast<std::int64_t>(count);
    }
    written = count;
  }
  record.written = written;
  return Log(record);
}

FileError SimFileSystem::Describe(FileHandle handle, HandleKind& kind) {
  SimFileCallRecord record = Begin(FileCall::kDescribe);
  record.handle = handle;
  const auto it = handles_.find(handle);
  if (auto fault = TakeFault(FileCall::kDescribe)) {
    record.answer = fault->error;
  } else if (it == handles_.end()) {
    record.answer = FileError::kOther;
  } else {
    kind = entries_.at(it->second.path).kind == EntryKind::kCharacterDevice
               ? HandleKind::kCharacterDevice
               : HandleKind::kDiskFile;
  }
  return Log(record);
}

}  // namespace machine::sim
