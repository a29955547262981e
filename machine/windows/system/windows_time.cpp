// The Windows machine's clock read: the performance counter.
#include <windows.h>

#include "machine/windows/system/monotonic_clock.h"

namespace machine::windows {
namespace {

// The frequency is fixed while the system runs, so it is asked for once.
std::int64_t CounterHz() {
  static const std::int64_t hz = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  return hz;
}

}  // namespace

std::int64_t MonotonicNs() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  const std::int64_t hz = CounterHz();
  const std::int64_t ticks = c.QuadPart;
  // Whole seconds are scaled apart from the rest: at 10,000,000 Hz, 25,000,000 ticks give 2 s plus
  // 500,000,000 ns.
  return ticks / hz * 1'000'000'000 + ticks % hz * 1'000'000'000 / hz;  // no overflow
}

}  // namespace machine::windows
