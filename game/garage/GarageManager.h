#pragma once
// The garage screen's manager. (The coin wallet lives here as the static FakeGold.)

#include "engine/core/Behaviour.h"

class GarageManager : public engine::Behaviour {
public:
    // The coin balance (stand-in until the wallet is built).
    static int FakeGold();
};
