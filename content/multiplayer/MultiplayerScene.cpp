/*
 * Composes the multiplayer scene: the driving world, then the cones, then the session.
 */
#include "content/driving/Driving.h"
#include "content/multiplayer/Multiplayer.h"

namespace content::multiplayer {

void BuildScene() {
    driving::BuildWorld();
    BuildProps();
    BuildSession();
}

}  // namespace content::multiplayer
