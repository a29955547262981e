// Watches the calls of PlayTone, BreakCheck and TestBreak made anywhere in
// the program (the test binary wraps them at link time), and lets a test act
// inside TestBreak, as a pending Ctrl+Break would.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace sound_test {

struct SpyCall {
  enum Kind { kPlayTone, kBreakCheck, kTestBreak } kind;
  std::int16_t frequency = 0;
  float duration = 0;
};

struct CallSpy {
  bool recording = false;
  std::vector<SpyCall> calls;           // while recording
  std::int64_t test_breaks = 0;         // always counted
  std::function<void()> on_test_break;  // run after each TestBreak

  void Reset() { *this = CallSpy{}; }
  std::vector<SpyCall> Tones() const;
};

CallSpy& Spy();

}  // namespace sound_test
