#pragma once
// The truck's odometer: counts the kilometres a truck drives while it is the
// player's vehicle, shows them on an optional in-cab label and keeps them per
// truck in the preference store ("TruckOdometer_" + NameLogo). The garage
// reads and formats any truck's distance through the two static calls.

#include <cstdint>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"
#include "engine/ui/Text.h"

class Rovan_CarControllerV3;

class TruckOdometer : public engine::Behaviour {
public:
    // Optional in-cab display.
    engine::Ref<engine::Text> dashboardOdometerText;
    // km/h: a physics step counts only at or above this controller speed (0 at least).
    float minimumSpeedToCount = 0.5f;
    // s of physics time between periodic saves (1 at least).
    float saveInterval = 5.0f;

    // The truck's controller on the same object, found when created.
    engine::Ref<Rovan_CarControllerV3> rovan;
    // "TruckOdometer_" + NameLogo, set when created.
    std::string preferenceKey;
    // Running total. Kept in double precision so that long distances keep
    // counting metre by metre; stored as a float.
    double kilometers = 0;
    // Position at the previous counted physics step.
    engine::Vector3 previousPosition{0, 0, 0};
    // Counting is on.
    bool tracking = false;
    // s since the last periodic save.
    float saveTimer = 0;

    // The running total.
    float Kilometers() const { return static_cast<float>(kilometers); }

    // The stored total of a truck; 0 for a truck never driven or an empty name.
    static float GetSavedKilometers(const std::string& truckNameLogo);
    // "1,234.6 km": grouped thousands, a point and exactly one decimal, whatever the device language.
    static std::string FormatKilometers(float value);

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDisable() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    void CheckIfThisIsPlayerVehicle();
    void OnPlayerVehicleSpawned(Rovan_CarControllerV3* spawnedVehicle);
    void UpdateDashboard();
    void SaveOdometer();

    // The total as last read from or written to the store: what this copy adds
    // is the difference, so a copy that has driven nothing never writes, and
    // two copies of one truck never undo each other's distance.
    double storedKilometers_ = 0;
    std::uint64_t spawnToken_ = 0;
    // The dashboard text last written and the distance it was made from: the
    // next step's distance mostly shows the same tenth, so no new text is made.
    std::string shownText_;
    float shownKilometers_ = 0;
    bool shown_ = false;
};
