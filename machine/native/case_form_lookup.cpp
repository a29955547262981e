#include "machine/native/case_form_lookup.h"

#include "machine/path_parts.h"

namespace machine {
namespace {

struct SplitName {
  std::string directory;  // "/" for a name in the root, "." for one without a slash
  std::string_view leaf;
};

SplitName Split(std::string_view path) {
  const PathParts parts = SplitPath(path);
  return {parts.directory.empty() ? std::string(".") : std::string(parts.directory), parts.leaf};
}

// The first entry of the directory, in byte order, that matches leaf apart
// from letter case; found false when there is none.
FileError FindCaseForm(const DirectoryLister& list, const std::string& directory,
                       std::string_view leaf, std::string& form, bool& found) {
  found = false;
  return list(directory, [&](std::string_view name) {
    if (SameNameIgnoringCase(name, leaf)) ConsiderCaseForm(name, form, found);
  });
}

}  // namespace

FileError OtherCaseFormToOpen(std::string_view path, const DirectoryLister& list,
                              std::string& name) {
  const SplitName split = Split(path);
  std::string form;
  bool found = false;
  const FileError listed = FindCaseForm(list, split.directory, split.leaf, form, found);
  if (listed == FileError::kPathNotFound) return listed;
  // The name as given is missing (or a dangling link): nothing else to try.
  if (!found || form == split.leaf) return FileError::kFileNotFound;
  name = JoinPath(split.directory, form);
  return FileError::kNone;
}

FileError CaseFormToCreate(std::string_view path, const DirectoryLister& list, std::string& name) {
  const SplitName split = Split(path);
  std::string form;
  bool found = false;
  const FileError listed = FindCaseForm(list, split.directory, split.leaf, form, found);
  if (listed == FileError::kPathNotFound) return listed;
  name = found ? JoinPath(split.directory, form) : std::string(path);
  return FileError::kNone;
}

}  // namespace machine
