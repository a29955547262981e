#include "runtime/frame/state/run_end.h"

#include "runtime/frame/state/program_state.h"

namespace tarnwick {

void UnwindToEnd() {
  MarkEnding();
  throw RunEnding{};
}

}  // namespace tarnwick
