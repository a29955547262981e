// Square-wave tones on the speaker, queued and sounded by the tone clock.
#pragma once
#include <cstdint>

namespace tarnwick {

// frequency in hertz; duration in ClockTicks (65536 / 1,193,180 s).
void PlayTone(std::int16_t frequency, float duration);
void StopTones();
void InitToneGenerator();
void ShutdownToneGenerator();
bool ToneClockRunning();
// Returns once every queued tone has sounded (the console's Beep).
void WaitForTonesToEnd();

}  // namespace tarnwick
