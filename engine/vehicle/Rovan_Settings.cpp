/*
 * Creates the shared settings object on the first Instance call and registers a world module that
 * puts the defaults back on each reset.
 */
#include "engine/vehicle/Rovan_Settings.h"

#include "engine/core/World.h"

namespace {
// A fresh world starts from the shipped settings.
class SettingsReset : public engine::WorldModule {
public:
    void OnReset() override { Rovan_Settings::Instance()->ResetToDefaults(); }
};
}  // namespace

Rovan_Settings::Rovan_Settings() : engine::Object("Rovan_Settings") {}

Rovan_Settings* Rovan_Settings::Instance() {
    // The static's initialiser runs once, so the module is added a single time.
    static Rovan_Settings* s = [] {
        static Rovan_Settings settings;
        static SettingsReset reset;
        engine::World::Get().AddModule(&reset);
        return &settings;
    }();
    return s;
}

void Rovan_Settings::ResetToDefaults() {
    useAutomaticGear = true;
    autoReverse = true;
}
