#pragma once
// The vehicle package's settings asset: one per process, shared by every vehicle.

#include "engine/core/Object.h"

class Rovan_Settings : public engine::Object {
public:
    static Rovan_Settings* Instance();

    // Automatic gearbox: gears change by themselves and holding the brake at a
    // standstill engages reverse (with autoReverse). Off: the driver shifts.
    bool useAutomaticGear = true;
    bool autoReverse = true;

    // Back to the shipped values (a fresh world starts from them).
    void ResetToDefaults();

private:
    Rovan_Settings();
};
