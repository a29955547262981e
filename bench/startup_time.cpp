// Prints the time from starting the launcher in a pseudo-terminal to its
// menu and prompt drawn, over repeated runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/pty_session.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    testing_support::PtyOptions options;
    options.cwd = "/tmp";
    const auto start = std::chrono::steady_clock::now();
    testing_support::PtySession pty(options);
    if (!pty.WaitUntil([&] { return pty.screen().RowText(13).find('?') != std::string::npos; },
                       5000)) {
      std::fprintf(stderr, "run %d: no prompt\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    pty.Send("q\r");
    pty.WaitExit();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("start to menu drawn over %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n",
              runs, ms.front(), ms[ms.size() / 2], ms.back());
}
