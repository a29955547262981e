/*
 * Stands between the program and three of its functions: each wrapper notes the call in the one
 * shared CallSpy, then runs the real function. Tests read the record back through Spy().
 */
#include "tests/sound/call_spy.h"

#include <cstdint>

// The linker's --wrap names these __real_<symbol> and __wrap_<symbol>.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void __real__ZN8tarnwick9TestBreakEv();
void __real__ZN8tarnwick10BreakCheckEv();
// The mangled name encodes the parameters (s for short, f for float), so a changed signature needs
// new names here.
void __real__ZN8tarnwick8PlayToneEsf(std::int16_t frequency, float duration);

void __wrap__ZN8tarnwick9TestBreakEv() {
  sound_test::CallSpy& spy = sound_test::Spy();
  ++spy.test_breaks;
  if (spy.recording) spy.calls.push_back({sound_test::SpyCall::kTestBreak});
  __real__ZN8tarnwick9TestBreakEv();
  // Runs after the real call and with recording on or off.
  if (spy.on_test_break) spy.on_test_break();
}

void __wrap__ZN8tarnwick10BreakCheckEv() {
  sound_test::CallSpy& spy = sound_test::Spy();
  if (spy.recording) spy.calls.push_back({sound_test::SpyCall::kBreakCheck});
  __real__ZN8tarnwick10BreakCheckEv();
}

void __wrap__ZN8tarnwick8PlayToneEsf(std::int16_t frequency, float duration) {
  sound_test::CallSpy& spy = sound_test::Spy();
  // Recorded before the real call, so calls made inside PlayTone come after it in the list.
  if (spy.recording) {
    spy.calls.push_back({sound_test::SpyCall::kPlayTone, frequency, duration});
  }
  __real__ZN8tarnwick8PlayToneEsf(frequency, duration);
}
}
// NOLINTEND(bugprone-reserved-identifier)

namespace sound_test {

CallSpy& Spy() {
  static CallSpy spy;
  return spy;
}

std::vector<SpyCall> CallSpy::Tones() const {
  std::vector<SpyCall> out;
  for (const SpyCall& c : calls) {
    if (c.kind == SpyCall::kPlayTone) out.push_back(c);
  }
  return out;
}

}  // namespace sound_test
