#pragma once
// Pays the first-run coins when it starts, in whatever scene it is placed.

#include "engine/core/Behaviour.h"
#include "game/garage/GamesData.h"

class GameStart : public engine::Behaviour {
public:
    GamesDataPtr gameData;

    // Pays the grant (unless it was paid already).
    void Start() override;
    // The first-run grant, the same rule as the garage's.
    void GivePlayerBasicValues();
};
