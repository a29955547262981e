// Runs of the built program in a pseudo-terminal that answers the start-up
// queries late and in pieces, with keys typed for the shell during the
// sound: how many runs hung, took another answer than the one typed, or left
// the shell anything but its keys. Usage: late_replies_figures [runs] [seed]
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/pty_run.h"

namespace {

using testing_support::PtyOptions;
using testing_support::PtyRun;
using testing_support::PtySession;
using testing_support::ReadFile;

const std::string kXtermAnswers =
    "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?2026;2$y\x1b[1;1R\x1b[?62;22c";

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
    out += hex;
  }
  return out;
}

struct Outcome {
  bool hung = false;
  bool wrong_answer = false;
  std::string shell;
};

struct Plan {
  int delay_ms;                   // after the probe, before the first piece
  std::vector<std::size_t> cuts;  // where the answers are cut
  int gap_ms;                     // between the pieces
  bool mixed;                     // a late answer again in the same write as the shell's keys
};

Outcome RunOnce(const Plan& plan) {
  PtyOptions options;
  options.program = "/bin/sh";
  options.args = {"-c",
                  "\"$0\"; stty -icanon -echo min 0 time 5; dd bs=256 count=1 of=left 2>/dev/null",
                  TARNWICK_BINARY};
  options.answer_queries = false;
  options.env.push_back({"SDL_AUDIODRIVER", "dummy"});
  PtyRun run(options);
  PtySession& pty = run.pty;
  Outcome out;
  const auto pause = [&](int ms) { pty.WaitUntil([] { return false; }, ms); };
  if (!pty.WaitUntil([&] { return pty.output().find("\x1b[c") != std::string::npos; })) {
    out.hung = true;
    return out;
  }
  pause(plan.delay_ms);
  std::size_t at = 0;
  for (std::size_t cut : plan.cuts) {
    pty.Send(kXtermAnswers.substr(at, cut - at));
    at = cut;
    pause(plan.gap_ms);
  }
  pty.Send(kXtermAnswers.substr(at));
  if (!pty.WaitUntil(
          [&] { return pty.screen().cursor_visible() && pty.screen().cursor_row() == 13; })) {
    out.hung = true;
    return out;
  }
  pause(300);
  pty.Send("2\r");
  // The file patched: the sound plays, the closing text comes after it.
  const std::string game_path = run.dir / "NASCAR.EXE";
  if (!pty.WaitUntil([&] { return ReadFile(game_path).find("snowy.pcx") != std::string::npos; })) {
    out.hung = true;
    return out;
  }
  pty.Send(plan.mixed ? "\x1b[?62;22c\x1b[1;1Rls\r" : "ls\r");
  if (!pty.WaitExit(20000).has_value()) {
    out.hung = true;
    ::kill(pty.pid(), SIGKILL);
    return out;
  }
  const std::string game = ReadFile(game_path);
  out.wrong_answer =
      game.find("snowy.pcx") == std::string::npos || game.find("night.pcx") != std::string::npos;
  out.shell = ReadFile(run.dir / "left");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 20261224u);
  // Cut points: anywhere, or just after an Esc.
  std::vector<std::size_t> after_esc;
  for (std::size_t i = 0; i + 1 < kXtermAnswers.size(); ++i) {
    if (kXtermAnswers[i] == '\x1b') after_esc.push_back(i + 1);
  }
  int hung = 0, wrong = 0, leaked = 0;
  std::printf("%4s %6s %6s %5s %5s  %s\n", "run", "late", "gap", "cuts", "mixed", "shell got");
  for (int r = 0; r < runs; ++r) {
    Plan plan;
    plan.delay_ms = 200 + static_cast<int>(random() % 401);
    plan.gap_ms = 40 + static_cast<int>(random() % 261);
    plan.mixed = random() % 2 == 0;
    const int pieces = 1 + static_cast<int>(random() % 3);
    for (int p = 1; p < pieces; ++p) {
      std::size_t cut = random() % 2 ? after_esc[random() % after_esc.size()]
                                     : 1 + random() % (kXtermAnswers.size() - 1);
      if (!plan.cuts.empty() && cut <= plan.cuts.back()) continue;
      plan.cuts.push_back(cut);
    }
    const Outcome o = RunOnce(plan);
    const bool leak = !o.hung && o.shell != "ls\r";
    hung += o.hung;
    wrong += o.wrong_answer;
    leaked += leak;
    std::printf("%4d %4dms %4dms %5zu %5s  %s%s%s\n", r + 1, plan.delay_ms, plan.gap_ms,
                plan.cuts.size(), plan.mixed ? "yes" : "no", Escaped(o.shell).c_str(),
                o.hung ? " HUNG" : "", o.wrong_answer ? " WRONG ANSWER" : "");
    std::fflush(stdout);
  }
  std::printf("runs %d: hung %d, wrong answer %d, shell got more than its keys %d\n", runs, hung,
              wrong, leaked);
  return hung + wrong + leaked == 0 ? 0 : 1;
}
