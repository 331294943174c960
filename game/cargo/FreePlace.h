#pragma once
// Finds room for a truck or trailer that the game puts down by hand (a restore,
// a reset), so that no body is ever placed inside another: two bodies placed
// into each other are thrown apart by the physics or left propped on each other.

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/math/Math.h"

namespace freeplace {

// Whether the solid colliders under `root`, where they stand now, overlap a solid
// collider of another rigid body (one not under `root` or any of `ignore`). The
// ground and other static scenery do not count: a body may stand on them.
bool Overlaps(engine::GameObject* root, const std::vector<engine::GameObject*>& ignore = {});

// Keeps `roots` where they stand when none of them overlaps another body;
// otherwise moves them together sideways along `side` (a horizontal direction),
// `step` metres at a time, alternately to one side and the other, up to `tries`
// steps each way, to the nearest place where none overlaps. Bodies are moved with
// their transforms and stopped. Returns false, with the roots back where they
// were, when no place within reach is free.
bool MoveToFreePlace(const std::vector<engine::GameObject*>& roots, const engine::Vector3& side, float step = 4.0f,
                     int tries = 8);

}  // namespace freeplace
