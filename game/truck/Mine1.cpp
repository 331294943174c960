/*
 * Delegates to the follow step it shares with MiniMap; only the pitch differs.
 */
#include "game/truck/Mine1.h"

#include "game/truck/MinimapFollow.h"

void Mine1::LateUpdate() { minimap::Follow(*transform(), Gamer, 30.0f); }
