// The other letter-case forms a disk lookup tries, over a directory listed
// from a table.
#include "machine/native/case_form_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using machine::FileError;

// Directories by path, each with its names in the order the system lists
// them (not byte order); a directory missing from the map answers
// `missing`.
struct Listing {
  std::map<std::string, std::vector<std::string>> directories;
  FileError missing = FileError::kPathNotFound;

  machine::DirectoryLister Lister() const {
    return [this](const std::string& directory, const std::function<void(std::string_view)>& each) {
      const auto it = directories.find(directory);
      if (it == directories.end()) return missing;
      for (const std::string& name : it->second) each(name);
      return FileError::kNone;
    };
  }
};

using Lookup = FileError (*)(std::string_view, const machine::DirectoryLister&, std::string&);
constexpr Lookup kOpen = machine::OtherCaseFormToOpen;
constexpr Lookup kCreate = machine::CaseFormToCreate;

// An open takes the first other form in byte order; a create meets the form
// already there.
TEST(CaseFormLookup, TheFirstFormInByteOrderIsTaken) {
  const Listing disk{{{"/games", {"race.dat", "Race.dat", "RACE.DAT.BAK", "rACE.DAT"}},
                      {".", {"notes.txt", "Notes.TXT"}},
                      {"/", {"Boot.ini"}}}};
  const struct {
    Lookup lookup;
    std::string_view path;
    FileError answer;
    std::string_view name;
  } cases[] = {
      {kOpen, "/games/RACE.DAT", FileError::kNone, "/games/Race.dat"},
      {kOpen, "/games/race.DAT", FileError::kNone, "/games/Race.dat"},
      {kOpen, "NOTES.txt", FileError::kNone, "./Notes.TXT"},
      {kOpen, "/BOOT.INI", FileError::kNone, "/Boot.ini"},
      {kOpen, "/games/other.dat", FileError::kFileNotFound, ""},
      // The first form is the name as given (a dangling link): nothing else.
      {kOpen, "/games/Race.dat", FileError::kFileNotFound, ""},
      {kOpen, "/nowhere/RACE.DAT", FileError::kPathNotFound, ""},
      {kCreate, "/games/RACE.DAT", FileError::kNone, "/games/Race.dat"},
      {kCreate, "/games/new.dat", FileError::kNone, "/games/new.dat"},
      {kCreate, "/nowhere/new.dat", FileError::kPathNotFound, ""},
  };
  for (const auto& c : cases) {
    const char* call = c.lookup == kOpen ? "open " : "create ";
    std::string name;
    EXPECT_EQ(c.lookup(c.path, disk.Lister(), name), c.answer) << call << c.path;
    EXPECT_EQ(name, c.name) << call << c.path;
  }
}

TEST(CaseFormLookup, ADirectoryThatCannotBeReadLeavesTheNameAsGiven) {
  const Listing disk{{}, FileError::kAccessDenied};
  std::string name;
  EXPECT_EQ(machine::OtherCaseFormToOpen("/locked/GAME.DAT", disk.Lister(), name),
            FileError::kFileNotFound);
  EXPECT_EQ(machine::CaseFormToCreate("/locked/GAME.DAT", disk.Lister(), name), FileError::kNone);
  EXPECT_EQ(name, "/locked/GAME.DAT");
}

}  // namespace
