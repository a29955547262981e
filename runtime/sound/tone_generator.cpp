#include "runtime/sound/tone_generator.h"

// Silent until the tone generator is built.
namespace tarnwick {
void PlayTone(std::int16_t, float) {}
void StopTones() {}
void InitToneGenerator() {}
void ShutdownToneGenerator() {}
bool ToneClockRunning() { return false; }
void WaitForTonesToEnd() {}
}  // namespace tarnwick
