/*
 * Marks the end before throwing, so unwinding frames find Ending() true.
 */
#include "runtime/frame/run_end.h"

#include "runtime/frame/program_state.h"

namespace tarnwick {

void UnwindToEnd() {
  MarkEnding();
  throw RunEnding{};
}

}  // namespace tarnwick
