// The key-press wait at the end of a failed or broken-off run, as a test at
// the terminal sees it.
#pragma once
#include <string>
#include <string_view>

#include "tests/support/pty_session.h"

namespace testing_support {

inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";

// The row showing the wait's text, 0 when none does.
inline int KeyPressWaitRow(PtySession& pty) {
  for (int row = 1; row <= pty.screen().rows(); ++row) {
    if (pty.screen().RowText(row).find(kHitAnyKey) != std::string::npos) return row;
  }
  return 0;
}

// True once the wait takes keys: its text is shown and the cursor stands
// visible after it (keys typed before then are thrown away).
inline bool WaitForKeyPressWait(PtySession& pty, int timeout_ms = 5000) {
  return pty.WaitUntil(
      [&] {
        const int row = KeyPressWaitRow(pty);
        return row != 0 && pty.screen().cursor_visible() && pty.screen().cursor_row() == row;
      },
      timeout_ms);
}

// Waits for the key-press wait, then types `key` to end it.
inline bool EndKeyPressWait(PtySession& pty, std::string_view key = " ") {
  if (!WaitForKeyPressWait(pty)) return false;
  pty.Send(key);
  return true;
}

}  // namespace testing_support
