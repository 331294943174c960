/*
 * Compares the truck body's up axis with world up each frame, mirrors the result into a stored
 * flag, and writes the store to disk on clearing, pausing and quitting.
 */
#include "game/cargo/TruckRolloverStatePersistence.h"

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"

using engine::PlayerPrefs;

void TruckRolloverStatePersistence::Awake() {
    engine::Rigidbody* rb = GetComponent<engine::Rigidbody>();
    if (!rb) {
        for (engine::Rigidbody* r : GetComponentsInChildren<engine::Rigidbody>(false))
            if (r->gameObject() != gameObject()) { rb = r; break; }
    }
    truckRb = rb;
}

void TruckRolloverStatePersistence::Update() {
    engine::Rigidbody* rb = truckRb.get();
    if (!rb) return;
    // The dot is the cosine of the tilt: 1 upright, 0 on its side; the default 0.5 means 60
    // degrees.
    const float d = glm::dot(rb->transform()->up(), engine::math::up());
    if (d < overturnedDotThreshold) {
        // Any overturned frame restarts the count, so the upright time must be unbroken before the
        // flag clears.
        uprightTimer = 0;
        PlayerPrefs::SetInt(RolloverKey, 1);
        return;
    }
    // Asked every frame while the truck is upright.
    static engine::PrefIntReader flag(RolloverKey, 0);
    if (flag.Get() != 1) return;
    uprightTimer += engine::Time::deltaTime;
    if (uprightTimer >= uprightStableSeconds) {
        PlayerPrefs::SetInt(RolloverKey, 0);
        PlayerPrefs::Save();
        uprightTimer = 0;
    }
}

void TruckRolloverStatePersistence::OnApplicationPause(bool paused) {
    if (paused) PlayerPrefs::Save();
}

void TruckRolloverStatePersistence::OnApplicationQuit() { PlayerPrefs::Save(); }
