/*
 * Puts the shared clock back to its starting values, leaving maximumDeltaTime as it is.
 */
#include "engine/core/Time.h"

namespace engine {

void Time::Reset() {
    deltaTime = unscaledDeltaTime = 0;
    timeScale = 1;
    fixedDeltaTime = 0.02f;
    time = unscaledTime = fixedTime = realtimeSinceStartup = 0;
    frameCount = 0;
    inFixedTimeStep = false;
}

}  // namespace engine
