// The signals this system has beyond POSIX's whose default action ends the
// process (the real-time signals aside).
#pragma once
#include <span>

namespace machine::posix::os {

std::span<const int> SystemEndingSignals();

}  // namespace machine::posix::os
