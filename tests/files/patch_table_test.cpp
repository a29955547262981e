// The patch for every answer, on the simulated disk through the whole
// launcher: a missing file, a short one, a long one and one patched before.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "machine/sim/sim_machine.h"
#include "tests/files/patch_model.h"
#include "tests/files/report_check.h"
#include "tests/support/sim_program.h"

namespace {

using machine::sim::SimMachine;
using namespace files_test;

const std::string kGame = "/GAME/NASCAR.EXE";

struct StartingFile {
  const char* name;
  std::optional<std::string> content;
};

std::string PatchedBefore() {
  std::string s = Filler(1 << 20, 'a');
  for (std::size_t at : kSiteOffsets) s.replace(at, 9, kSnowy);
  return s;
}

const StartingFile kStartingFiles[] = {
    {"missing", std::nullopt},
    {"short", Filler(1000)},
    {"endsInsideSiteTwo", Filler(kSiteOffsets[1] + 4)},
    {"long", Filler(1 << 20)},
    {"patchedBefore", PatchedBefore()},
};

// One run of the launcher with the answer typed on standard input; the
// file as it is afterwards, and what was written to standard output.
struct RunResult {
  std::optional<std::string> file;
  std::string out;
  int exit_code;
};

RunResult RunWith(const std::optional<std::string>& file, const std::string& answer,
                  bool read_only = false) {
  SimMachine sim;
  if (file) sim.files.AddFile(kGame, *file, read_only);
  sim.streams.input_is_console = false;
  sim.streams.output_is_console = false;
  sim.streams.in = answer + "\r";
  const int code = testing_support::RunLauncherOnSim(sim);
  EXPECT_EQ(sim.files.OpenHandles(), 0u);
  return {sim.files.Content(kGame), sim.streams.out, code};
}

TEST(PatchTable, EveryAnswerOnEveryStartingFileWritesOnlyItsSites) {
  for (const StartingFile& start : kStartingFiles) {
    for (const AnswerNames& a : AllAnswers()) {
      SCOPED_TRACE(std::string(start.name) + ", answer \"" + a.answer + "\"");
      const RunResult first = RunWith(start.content, a.answer);
      EXPECT_EQ(first.exit_code, 0);
      EXPECT_EQ(first.out.find(" in module TRN-WICK"), std::string::npos) << first.out;
      ASSERT_TRUE(first.file) << "the file exists afterwards, created if it was missing";
      EXPECT_EQ(first.file->size(), Expected(start.content, a).size());
      EXPECT_TRUE(*first.file == Expected(start.content, a));
      if (start.content) {
        for (std::size_t at : Differences(*start.content, *first.file)) {
          if (at < start.content->size()) {
            ASSERT_TRUE(InsideSites(at)) << "byte " << at << " changed";
          }
        }
      }
      EXPECT_EQ(first.out.find("Gentlemen,  Start Your Engines!") != std::string::npos,
                a.names.has_value());

      // The same answer again leaves the file byte for byte as it was.
      const RunResult second = RunWith(first.file, a.answer);
      EXPECT_TRUE(second.file == first.file) << "second run changed the file";
    }
  }
}

TEST(PatchTable, AnswerThreeAfterTwoChangesAllSitesAfterOneOnlyTheLastTwo) {
  const std::string start = Filler(1 << 20);
  const AnswerNames& one = AllAnswers()[0];
  const AnswerNames& two = AllAnswers()[1];
  const AnswerNames& three = AllAnswers()[2];
  for (const AnswerNames* before : {&two, &one}) {
    const std::string patched = Expected(start, *before);
    const RunResult r = RunWith(patched, three.answer);
    ASSERT_TRUE(r.file);
    const auto diff = Differences(patched, *r.file);
    std::size_t sites_changed = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      bool changed = false;
      for (std::size_t at : diff) changed |= at >= kSiteOffsets[i] && at < kSiteOffsets[i] + 9;
      sites_changed += changed;
    }
    EXPECT_EQ(sites_changed, before == &two ? 3u : 2u) << "after " << before->answer;
  }
}

// A read-only file ends every answer, Q and q included, with the access
// error at the open; nothing changes.
TEST(PatchTable, AReadOnlyFileEndsEveryAnswerAtTheOpen) {
  const std::string start = Filler(1 << 20);
  for (const AnswerNames& a : AllAnswers()) {
    const RunResult r = RunWith(start, a.answer, /*read_only=*/true);
    EXPECT_TRUE(HasReport(r.out, "Path/File access error", 0)) << "answer " << a.answer;
    EXPECT_TRUE(r.file == start) << "answer " << a.answer;
  }
}

}  // namespace
