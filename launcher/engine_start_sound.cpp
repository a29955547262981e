#include "launcher/engine_start_sound.h"

// Silent until the tone generator is built.
namespace tarnwick {
void PlayStartBeeps() {}
void PlayEngineStartEffect() {}
}  // namespace tarnwick
