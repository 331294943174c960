/*
 * Uses the same follow step as Mine1, pitched to look straight down.
 */
#include "game/truck/MiniMap.h"

#include "game/truck/MinimapFollow.h"

void MiniMap::LateUpdate() { minimap::Follow(*transform(), player, 90.0f); }
