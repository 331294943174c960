#pragma once
// The gearbox choice: automatic, or manual with the gear buttons' panel,
// written into the vehicle package's settings.

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Toggle.h"

class Rovan_Settings;

class gear : public engine::Behaviour {
public:
    Rovan_Settings* rovan = nullptr;           // the package's settings
    engine::Ref<engine::GameObject> gearpanel;  // the manual gear buttons
    engine::Ref<engine::Toggle> toggle;         // the manual-gearbox switch

    // The toggle's change: on gives the manual gearbox and its panel, off the automatic one.
    void StartDasti();

    // Called at start: automatic gearbox, panel hidden, whatever the toggle shows.
    void Start() override;
};
