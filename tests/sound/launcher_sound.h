// What the launcher's sounds should look like in a recording, and the
// measurement of one.
#pragma once
#include <string>
#include <vector>

#include "tests/sound/wave_analysis.h"

namespace sound_test {

// The five start beeps (165 ticks at divisor 596) and the effect's 450
// one-tick tones.
std::vector<Tone> StartBeepTones();
std::vector<Tone> EffectTones();

struct SoundCheck {
  std::string problem;    // empty when the recording is as it should be
  int sounds = 0;         // separate sounds found
  double beep_hz = 0;     // measured over the beeps
  double beep_ms = 0;     // from the beeps' start to the effect's
  double effect_ms = 0;   // from the effect's start to the end of the sound
  double worst_edge = 0;  // samples
  int edges = 0;
};

// Measures a recording of the beeps followed by the effect, joined into one
// sound or apart. The effect may be cut short at its end by up to
// `cut_ticks` (the end of the program silences what is still queued).
SoundCheck CheckBeepsAndEffect(const std::vector<float>& s, int cut_ticks);

}  // namespace sound_test
