// The start beeps and the engine-start effect.
#pragma once

namespace tarnwick {

void PlayStartBeeps();
void PlayEngineStartEffect();

}  // namespace tarnwick
