// tarnwick.exe started under Wine in a pseudo-terminal, in the build
// tree's Wine prefix, and the screen as text for failure messages.
#pragma once
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace wine_test {

// No ALSA: without a sound server Wine's ALSA driver prints to the
// terminal; the program then runs silent.
inline std::vector<std::pair<std::string, std::string>> WineEnvironment() {
  return {{"WINEPREFIX", TARNWICK_WINEPREFIX},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree,mshtml=;winealsa.drv=d"}};
}

inline testing_support::PtyOptions UnderWine(const testing_support::TempDir& dir) {
  testing_support::PtyOptions options;
  options.program = TARNWICK_RUN_WINE;
  options.args = {TARNWICK_WINDOWS_EXE};
  options.cwd = dir.path();
  options.env = WineEnvironment();
  return options;
}

// The screen as rows of text and the cursor, and the signal that ended
// the program if one did.
inline std::string Shown(testing_support::PtySession& pty) {
  std::string text;
  if (pty.end_signal() != 0) {
    text += "ended by signal " + std::to_string(pty.end_signal()) + " (" +
            ::strsignal(pty.end_signal()) + ")\n";
  }
  for (int row = 1; row <= pty.screen().rows(); ++row) {
    text += std::to_string(row) + "|" + testing_support::Trimmed(pty.screen().RowText(row)) + "\n";
  }
  return text + "cursor " + std::to_string(pty.screen().cursor_row()) + "," +
         std::to_string(pty.screen().cursor_col()) +
         (pty.screen().cursor_visible() ? " shown" : " hidden");
}

}  // namespace wine_test
