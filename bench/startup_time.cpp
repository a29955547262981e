// Prints the time from starting the launcher in a pseudo-terminal to its
// menu and prompt drawn, over repeated runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/pty_session.h"

// Times two moments of each run from one start, the cleared screen and the prompt, so the second
// figure includes the first.
int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  std::vector<double> ms, cleared_ms;
  for (int i = 0; i < runs; ++i) {
    testing_support::PtyOptions options;
    options.cwd = "/tmp";
    // Taken before the session is constructed, so the cost of setting up the terminal and
    // launching counts too.
    const auto start = std::chrono::steady_clock::now();
    testing_support::PtySession pty(options);
    // The cleared screen: the first paint, before the start beeps.
    pty.WaitUntil([&] { return pty.output().find("\x1b[80X") != std::string::npos; }, 5000);
    cleared_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    // A question mark on row 13 stands for the prompt; if none shows in time, the program ends
    // without printing any figures.
    if (!pty.WaitUntil([&] { return pty.screen().RowText(13).find('?') != std::string::npos; },
                       5000)) {
      std::fprintf(stderr, "run %d: no prompt\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    pty.Send("q\r");
    // Waits so that this launcher does not overlap the next run's timing.
    pty.WaitExit();
  }
  // Sorting puts min and max at the ends; for 20 runs the median is index 10, the upper middle
  // value.
  std::sort(ms.begin(), ms.end());
  std::sort(cleared_ms.begin(), cleared_ms.end());
  std::printf("start to screen cleared over %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n",
              runs, cleared_ms.front(), cleared_ms[cleared_ms.size() / 2], cleared_ms.back());
  std::printf(
      "start to menu and prompt drawn (after the start beeps): min %.1f ms, median %.1f ms, "
      "max %.1f ms\n",
      ms.front(), ms[ms.size() / 2], ms.back());
}
