/*
 * Adjusts the front and rear suspension distance of the active player vehicle and stores the pair
 * as text in PlayerPrefs under the vehicle's name. The setters update front_ and rear_ and push
 * both to the wheels through Apply. The kept pair is what Load returns to when nothing valid is
 * stored, so Keep must read the wheels before the first change reaches them.
 */
#include "engine/vehicle/Rovan_Customizer.h"

#include <cmath>
#include <cstdio>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"

namespace {
Rovan_CarControllerV3* Player() {
    Rovan_SceneManager* m = Rovan_SceneManager::Instance();
    return m ? m->activePlayerVehicle.get() : nullptr;
}

// Front wheels are the steered ones; the rest count as rear.
void ApplySuspension(Rovan_CarControllerV3& car, float front, float rear) {
    for (auto& w : car.wheels)
        if (engine::WheelCollider* c = w.collider.get()) c->suspensionDistance = w.steer ? front : rear;
}

// The first live wheel of each group speaks for it, and a missing group copies the other. With no
// live wheel it returns false and leaves both outputs alone.
bool ReadSuspension(const Rovan_CarControllerV3& car, float& front, float& rear) {
    bool f = false, r = false;
    for (auto& w : car.wheels)
        if (engine::WheelCollider* c = w.collider.get()) {
            if (w.steer && !f) front = c->suspensionDistance, f = true;
            if (!w.steer && !r) rear = c->suspensionDistance, r = true;
        }
    if (f && !r) rear = front;
    if (r && !f) front = rear;
    return f || r;
}

bool Valid(float d) { return std::isfinite(d) && d >= 0.0f && d <= 5.0f; }
}  // namespace

std::string Rovan_Customizer::StoreKey(const Rovan_CarControllerV3& car) {
    std::string name = car.transform()->root()->gameObject()->name();
    const std::string clone = "(Clone)";
    // Repeated suffixes go too: "Truck(Clone)(Clone)" is stored as "Truck", so copies of one
    // vehicle share their settings.
    while (name.size() >= clone.size() && name.compare(name.size() - clone.size(), clone.size(), clone) == 0)
        name.erase(name.size() - clone.size());
    return "Rovan_Customization_" + name;
}

bool Rovan_Customizer::ApplyStored(Rovan_CarControllerV3& car) {
    const std::string key = StoreKey(car);
    if (!engine::PlayerPrefs::HasKey(key)) return false;
    float front = 0, rear = 0;
    // Both numbers are checked before a wheel is touched: "0.3000;0.2500" is applied, "0.3000"
    // alone is ignored with a warning.
    if (std::sscanf(engine::PlayerPrefs::GetString(key).c_str(), "%f;%f", &front, &rear) != 2 || !Valid(front) ||
        !Valid(rear)) {
        engine::Debug::LogWarning("Rovan_Customizer: stored settings under " + key + " are unreadable; ignored.");
        return false;
    }
    ApplySuspension(car, front, rear);
    return true;
}

void Rovan_Customizer::Start() {
    if (Rovan_CarControllerV3* car = Player()) ReadSuspension(*car, front_, rear_);
    RefreshControls();
}

void Rovan_Customizer::SetFrontSuspensionDistance(float d) {
    if (!Valid(d)) return;
    front_ = d;
    Apply();
}

void Rovan_Customizer::SetRearSuspensionDistance(float d) {
    if (!Valid(d)) return;
    rear_ = d;
    Apply();
}

void Rovan_Customizer::Apply() {
    Rovan_CarControllerV3* car = Player();
    if (!car) return;
    // Compared by vehicle, so a newly active one gets its own kept values.
    if (kept_.get() != car) Keep(*car);  // the first change to this vehicle
    ApplySuspension(*car, front_, rear_);
}

void Rovan_Customizer::Keep(Rovan_CarControllerV3& car) {
    float front = 0, rear = 0;
    if (!ReadSuspension(car, front, rear)) return;
    kept_ = &car;
    keptFront_ = front;
    keptRear_ = rear;
}

void Rovan_Customizer::Save() {
    Rovan_CarControllerV3* car = Player();
    if (!car) return;
    float front = 0, rear = 0;
    // Saves what the wheels have, not front_ and rear_.
    if (!ReadSuspension(*car, front, rear)) return;
    engine::PlayerPrefs::SetString(StoreKey(*car), engine::fmt::Fixed(front, 4) + ";" + engine::fmt::Fixed(rear, 4));
    // The saved values become the new fallback for Load.
    Keep(*car);
}

void Rovan_Customizer::Load() {
    Rovan_CarControllerV3* car = Player();
    if (!car) return;
    if (ApplyStored(*car)) Keep(*car);
    else if (kept_.get() == car) ApplySuspension(*car, keptFront_, keptRear_);
    // Read back from the wheels so the sliders show what is in effect, whichever branch ran.
    ReadSuspension(*car, front_, rear_);
    RefreshControls();
}

// Set without notifying, so showing a value does not count as a change by the player.
void Rovan_Customizer::RefreshControls() {
    if (engine::Slider* s = frontSlider.get()) s->SetValueWithoutNotify(front_);
    if (engine::Slider* s = rearSlider.get()) s->SetValueWithoutNotify(rear_);
}
