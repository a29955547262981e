// Square-wave tones on the speaker, queued and sounded by the tone clock.
//
// The sound service (runtime/sound/): the tone queue and the waits on it. It
// may use the machine interfaces and the frame's errors and break checks.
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
