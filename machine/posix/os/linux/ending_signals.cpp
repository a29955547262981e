/*
 * Lists two Linux signals in a static array, so the returned span stays valid.
 */
#include "machine/posix/os/ending_signals.h"

#include <csignal>

namespace machine::posix::os {

std::span<const int> SystemEndingSignals() {
  static constexpr int kSignals[] = {SIGPWR, SIGSTKFLT};
  return kSignals;
}

}  // namespace machine::posix::os
