#include "machine/windows/system/windows_time.h"

#include <windows.h>

namespace machine::windows {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t CounterHz() {
  static const std::int64_t hz = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  return hz;
}

// Counter ticks scaled to `unit` per second without overflow.
std::int64_t Scaled(std::int64_t unit) {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  const std::int64_t hz = CounterHz();
  const std::int64_t ticks = c.QuadPart;
  return ticks / hz * unit + ticks % hz * unit / hz;
}

}  // namespace

std::int64_t MonotonicNs() { return Scaled(kNsPerSecond); }

TimerTime TimerNow() { return Scaled(kTimerHz); }

std::int64_t TimerToNanoseconds(TimerTime t) {
  TimerTime seconds = t / kTimerHz;
  TimerTime rest = t % kTimerHz;
  if (rest < 0) {
    rest += kTimerHz;
    --seconds;
  }
  return seconds * kNsPerSecond + (rest * kNsPerSecond + kTimerHz - 1) / kTimerHz;
}

}  // namespace machine::windows
