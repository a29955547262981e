#include "launcher/engine_start_sound.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "runtime/frame/state/break_check.h"
#include "runtime/sound/tone_generator.h"

namespace tarnwick {
namespace {

// The counters are single-precision numbers (float arithmetic is single
// precision here: FLT_EVAL_METHOD 0), so every step is added and stored in
// single precision. A BreakCheck comes before every loop start, every
// computation of a run's top, every tone and every step-and-test.
constexpr float kBeepLength = 1.0f;
constexpr float kRiseLength = 0.06f;
constexpr float kFallLength = 0.05f;

// Sweep frequencies go to PlayTone rounded to the nearest integer, ties to
// even (every value reached is whole).
std::int16_t ToFrequency(float counter) {
  return static_cast<std::int16_t>(std::nearbyint(counter));
}

static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be single precision");

}  // namespace

void PlayStartBeeps() {
  BreakCheck();
  float beep = 1.0f;
  while (beep <= 5.0f) {
    BreakCheck();
    PlayTone(2000, kBeepLength);
    BreakCheck();
    beep = beep + 1.0f;
  }
}

void PlayEngineStartEffect() {
  // The rising sweep: ten runs of 200 Hz in steps of 10, each starting
  // 100 Hz above the last.
  BreakCheck();
  float base = 100.0f;
  while (base <= 1000.0f) {
    BreakCheck();
    float top = base + 200.0f;
    BreakCheck();
    const float limit = top;
    float frequency = base;
    while (frequency <= limit) {
      BreakCheck();
      PlayTone(ToFrequency(frequency), kRiseLength);
      BreakCheck();
      frequency = frequency + 10.0f;
    }
    BreakCheck();
    base = base + 100.0f;
  }
  // The falling sweep: twelve falls from 4000 Hz in steps of 200 while the
  // frequency is at least 10 Hz.
  BreakCheck();
  float fall = 1.0f;
  while (fall <= 12.0f) {
    BreakCheck();
    float frequency = 4000.0f;
    while (frequency >= 10.0f) {
      BreakCheck();
      PlayTone(ToFrequency(frequency), kFallLength);
      BreakCheck();
      frequency = frequency - 200.0f;
    }
    BreakCheck();
    fall = fall + 1.0f;
  }
}

}  // namespace tarnwick
