/*
 * Builds the tilt once and passes it to the shared follow step on every late update.
 */
#include "game/truck/Mine1.h"

#include "game/truck/MinimapFollow.h"

void Mine1::LateUpdate() {
    static const engine::Quaternion tilt = minimap::Tilt(30.0f);
    minimap::Follow(*transform(), Gamer, tilt);
}
