/*
 * Adds up the horizontal distance between physics steps while this truck is the active player
 * vehicle, and carries the sum between a double in memory, a float in the preference store and the
 * cab label. Awake comes first, because it supplies the key without which SaveOdometer writes
 * nothing. Tracking is switched by the spawn event and by a check at each physics step, and
 * switching on takes a fresh start position, so ground covered while off is not counted.
 */
#include "game/truck/TruckOdometer.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/garage/CarManager1.h"
#include "game/garage/PrefKeys.h"

using engine::PlayerPrefs;

namespace {

constexpr const char* kSetupMissing = "TruckOdometer: CarManager1 یا NameLogo روی کامیون پیدا نشد.";
// A step this long (m) is a teleport or a respawn, not driving.
constexpr float kJumpMetres = 20.0f;

}  // namespace

float TruckOdometer::GetSavedKilometers(const std::string& truckNameLogo) {
    if (truckNameLogo.empty()) return 0.0f;
    const float km = PlayerPrefs::GetFloat(prefkeys::TruckOdometer(truckNameLogo), 0.0f);
    // A NaN or infinite stored value reads as 0, since every sum built on it would stay
    // non-finite.
    return std::isfinite(km) ? km : 0.0f;
}

std::string TruckOdometer::FormatKilometers(float value) { return engine::fmt::Number(value, 1) + " km"; }

void TruckOdometer::Awake() {
    rovan = GetComponent<Rovan_CarControllerV3>();
    auto* info = GetComponent<CarManager1>();
    if (!info || info->NameLogo.empty()) {
        engine::Debug::LogError(kSetupMissing, this);
        // The key is still empty at this point, so a later save returns without writing.
        SetEnabled(false);
        return;
    }
    preferenceKey = prefkeys::TruckOdometer(info->NameLogo);
    // Both totals start equal, so the distance to save is 0 until a step has been counted.
    kilometers = storedKilometers_ = GetSavedKilometers(info->NameLogo);
    UpdateDashboard();
}

void TruckOdometer::OnEnable() {
    // Token 0 means no listener is held; the test keeps one enabled truck from registering twice.
    if (spawnToken_ == 0)
        spawnToken_ = Rovan_SceneManager::OnPlayerSpawned.AddListener(this, &TruckOdometer::OnPlayerVehicleSpawned);
}

void TruckOdometer::Start() {
    CheckIfThisIsPlayerVehicle();
    UpdateDashboard();
}

void TruckOdometer::FixedUpdate() {
    CheckIfThisIsPlayerVehicle();
    if (!tracking) return;
    const engine::Vector3 now = transform()->position();
    // Height is left out, so a bounce on the springs adds nothing.
    const float dx = now.x - previousPosition.x, dz = now.z - previousPosition.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    Rovan_CarControllerV3* car = rovan.get();
    const float speed = car ? car->speed : 0.0f;
    if (std::isfinite(d) && d < kJumpMetres && speed >= std::max(0.0f, minimumSpeedToCount))
        kilometers += static_cast<double>(d) / 1000.0;
    // Moves on even when the step was not counted: a 500 m teleport is dropped once and counting
    // resumes from the new place.
    previousPosition = now;
    UpdateDashboard();
    saveTimer += engine::Time::fixedDeltaTime;
    if (saveTimer >= std::max(1.0f, saveInterval)) {
        SaveOdometer();
        saveTimer = 0;
    }
}

void TruckOdometer::OnDisable() {
    if (spawnToken_ != 0) Rovan_SceneManager::OnPlayerSpawned.RemoveListener(spawnToken_);
    spawnToken_ = 0;
    SaveOdometer();
    tracking = false;
}

void TruckOdometer::OnApplicationPause(bool paused) {
    if (paused) SaveOdometer();
}

void TruckOdometer::OnApplicationQuit() { SaveOdometer(); }

void TruckOdometer::CheckIfThisIsPlayerVehicle() {
    Rovan_CarControllerV3* car = rovan.get();
    Rovan_SceneManager* manager = Rovan_SceneManager::Instance();
    if (!car || !manager) return;
    if (manager->activePlayerVehicle.get() == car) {
        // Only the change from off to on takes the position; doing it at each step would make
        // every distance 0.
        if (!tracking) {
            previousPosition = transform()->position();
            tracking = true;
        }
    } else {
        tracking = false;
    }
}

void TruckOdometer::OnPlayerVehicleSpawned(Rovan_CarControllerV3* spawnedVehicle) {
    if (spawnedVehicle && spawnedVehicle == rovan.get()) {
        // Taken even when tracking is already on, because a respawn may have moved the truck.
        previousPosition = transform()->position();
        tracking = true;
    } else {
        tracking = false;
    }
}

void TruckOdometer::UpdateDashboard() {
    engine::Text* label = dashboardOdometerText.get();
    if (!label) return;
    const float km = Kilometers();
    if (shown_ && label->text == shownText_ && engine::fmt::SameFixed(km, shownKilometers_, 1)) return;
    shownText_ = FormatKilometers(km);
    label->text = shownText_;
    shownKilometers_ = km;
    shown_ = true;
}

void TruckOdometer::SaveOdometer() {
    if (preferenceKey.empty()) return;
    const double driven = kilometers - storedKilometers_;
    // Written as a negation so that a NaN difference also stops here.
    if (!(driven > 0.0)) return;  // nothing counted since the last load or save
    // What this copy drove goes on top of what is stored now, which another
    // copy of the same truck may have raised in the meantime.
    // While the stored float is still the one this copy last read or wrote,
    // the copy's own double total is the more precise base.
    const float stored = PlayerPrefs::GetFloat(preferenceKey, 0.0f);
    // If this copy loaded 100, drove 2 and now finds 105 in the store, the base is 105 and the new
    // total 107.
    const double base = stored == static_cast<float>(storedKilometers_) ? storedKilometers_
                        : std::isfinite(stored)                           ? static_cast<double>(stored)
                                                                          : 0.0;
    const double total = base + driven;
    PlayerPrefs::SetFloat(preferenceKey, static_cast<float>(total));
    PlayerPrefs::Save();
    kilometers = storedKilometers_ = total;
}
