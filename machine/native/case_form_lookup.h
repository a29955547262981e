// Name lookup on a disk that keeps names in letter case: a name missing as
// given is looked for in the other case forms of its last component in its
// directory, and the first in byte order is taken, as the disk operating
// system, whose names had one case, would have found it.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "machine/file_system.h"

namespace machine {

// Calls `each` with every name in `directory`; kNone, or the answer for
// the directory that could not be read.
using DirectoryLister = std::function<FileError(const std::string& directory,
                                                const std::function<void(std::string_view)>& each)>;

// The path in the other case form an open tries once the name as given is
// missing: kNone with `name` set, kPathNotFound where the directory on the
// way is missing, kFileNotFound where there is no other form.
FileError OtherCaseFormToOpen(std::string_view path, const DirectoryLister& list,
                              std::string& name);

// The path a create makes: the case form already in the directory (so the
// create meets it), else the path as given; kPathNotFound where the
// directory on the way is missing.
FileError CaseFormToCreate(std::string_view path, const DirectoryLister& list, std::string& name);

}  // namespace machine
