// The POSIX machine's clock read: CLOCK_MONOTONIC.
#include <time.h>

#include "machine/posix/system/monotonic_clock.h"

namespace machine::posix {

std::int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace machine::posix
