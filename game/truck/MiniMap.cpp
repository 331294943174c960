/*
 * Hands a tilt made on the first call to the shared follow step after each frame's updates.
 */
#include "game/truck/MiniMap.h"

#include "game/truck/MinimapFollow.h"

void MiniMap::LateUpdate() {
    static const engine::Quaternion tilt = minimap::Tilt(90.0f);
    minimap::Follow(*transform(), player, tilt);
}
