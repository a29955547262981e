// The built program in a pseudo-terminal, started in a fresh temporary
// directory that lives as long as the run.
#pragma once
#include <utility>

#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

struct PtyRun {
  explicit PtyRun(PtyOptions options = {})
      : pty([&] {
          options.cwd = dir.path();
          return std::move(options);
        }()) {}

  TempDir dir;  // made before the session starts in it
  PtySession pty;
};

}  // namespace testing_support
