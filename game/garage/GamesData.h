#pragma once
// The game's data asset: the coins of the first-run grant.

#include <memory>

#include "engine/core/Object.h"

class GamesData : public engine::Object {
public:
    GamesData() : engine::Object("GamesData") {}
    int baseGold = 0;
};

using GamesDataPtr = std::shared_ptr<GamesData>;
