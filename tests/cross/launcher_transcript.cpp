// Runs the whole launcher on the simulated machine for each kind of answer
// and prints what it left behind, one fact a line: the game file (its size,
// a hash of all of it and the bytes at the three sites), every change the
// speaker was given (its time in timer clocks, the divisor) and the screen
// (every cell's code and attribute, the cursor). Built for each processor,
// its output is compared with the machine's own build's (compare.cmake).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"
#include "runtime/frame/state/program_state.h"
#include "tests/support/sim_program.h"

namespace {

using machine::SpecialKey;
using machine::sim::SimMachine;

const char* const kGame = "/GAME/NASCAR.EXE";
constexpr std::size_t kGameSize = 1 << 20;
constexpr std::size_t kSites[] = {994440, 994452, 996280};  // 0-based
constexpr std::size_t kSiteBytes = 12;                      // the name's 9 and what follows

struct Run {
  const char* name;
  void (*keys)(SimMachine&);
};

void Answer(SimMachine& sim, const char* line) {
  sim.keyboard.Type(line);
  sim.keyboard.Type("\r");
}

const Run kRuns[] = {
    {"answer 1", [](SimMachine& s) { Answer(s, "1"); }},
    {"answer 2", [](SimMachine& s) { Answer(s, "2"); }},
    {"answer 3", [](SimMachine& s) { Answer(s, "3"); }},
    {"answer Q", [](SimMachine& s) { Answer(s, "Q"); }},
    {"a comma line, then 3",
     [](SimMachine& s) {
       Answer(s, "1,2");
       Answer(s, "3");
     }},
    {"a break in the answer",
     [](SimMachine& s) {
       s.keyboard.Type("12");
       s.keyboard.Idle();
       s.keyboard.PressSpecial(SpecialKey::kBreak, machine::shift::kCtrl);
       s.keyboard.Idle();
       s.keyboard.Type("k");  // for the key-press wait
     }},
};

const char* const kKinds[] = {"prepare", "divisor", "gate-on", "gate-off"};

// A game file of bytes that differ from site to site.
std::string Filler() {
  std::string s(kGameSize, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 131 + i / 509) & 0xFF);
  return s;
}

// FNV-1a, 64 bits.
std::uint64_t Hash(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

void PrintRun(const Run& run) {
  SimMachine sim;
  sim.files.AddFile(kGame, Filler());
  run.keys(sim);
  const int code = testing_support::RunLauncherOnSim(sim);

  std::printf("== %s\n", run.name);
  const tarnwick::RunEnd end = tarnwick::CurrentEnd();
  std::printf("exit %d terminated %d end %d/%u keys-left %zu bells %d\n", code,
              sim.process.terminated ? 1 : 0, static_cast<int>(end.reason),
              static_cast<unsigned>(end.code), sim.keyboard.left(), sim.display.bells);

  const std::string file = sim.files.Content(kGame).value_or("");
  std::printf("file size %zu fnv1a %016llx\n", file.size(),
              static_cast<unsigned long long>(Hash(file)));
  for (std::size_t at : kSites) {
    std::printf("file at %zu:", at);
    for (std::size_t i = at; i < at + kSiteBytes && i < file.size(); ++i) {
      std::printf(" %02x", static_cast<unsigned char>(file[i]));
    }
    std::printf("\n");
  }

  // Every change of the timer channel and the gate with its stamp: each
  // tone's divisor, start and, to the next change, length.
  const auto& changes = sim.speaker.events;
  std::printf("speaker changes %zu drains %d sounds %zu\n", changes.size(), sim.speaker.drains,
              sim.speaker.Runs(sim.tone_clock.now()).size());
  for (const machine::SpeakerChange& c : changes) {
    std::printf("at %lld %s %u\n", static_cast<long long>(c.at), kKinds[c.kind],
                static_cast<unsigned>(c.divisor));
  }

  const auto& screen = sim.display.screen();
  std::printf("screen %dx%d cursor %d,%d shown %d\n", screen.cols(), screen.rows(),
              screen.cursor_row(), screen.cursor_col(), screen.cursor_visible() ? 1 : 0);
  for (int row = 1; row <= screen.rows(); ++row) {
    std::printf("row %2d:", row);
    for (int col = 1; col <= screen.cols(); ++col) {
      const machine::Cell c = screen.at(row, col);
      std::printf(" %02x%02x", c.code, c.attr);
    }
    std::printf("\n");
  }
}

}  // namespace

int main() {
  for (const Run& run : kRuns) PrintRun(run);
  std::printf("== end\n");
  return 0;
}
