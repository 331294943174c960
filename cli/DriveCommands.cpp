/*
 * Lets a script drive the player's truck and prints the truck's state. Held pedals and steering
 * live in a single HeldInputs object, which writes them into the truck's inputs at once and again
 * at the start of each frame, until they are released or OnReset drops them. The other commands
 * act once, on the truck that OnPlayerTruck hands them.
 */
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/Engine.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/garage/CarCode.h"

namespace tollvane::cli {

using namespace engine;

namespace {

// Holds the script's pedals and steering and writes them into the player
// truck's inputs at the start of every frame, until they change or are released.
class HeldInputs : public WorldModule {
public:
    // The first call creates the object and adds it to the world; the static pointer makes sure
    // this happens once. The instance is static too, so the pointer given to the world stays valid
    // after this call.
    static HeldInputs& Get() {
        static HeldInputs* h = [] {
            static HeldInputs instance;
            World::Get().AddModule(&instance);
            return &instance;
        }();
        return *h;
    }
    void Hold(float throttle, float brake, float steer) {
        held_ = true;
        throttle_ = throttle;
        brake_ = brake;
        steer_ = steer;
        Apply();
    }
    // Zeros are written once and the hold then ends, so later frames leave the inputs to others.
    // Without a hold the inputs are not touched at all.
    void Release() {
        if (held_) {
            throttle_ = brake_ = steer_ = 0;
            Apply();  // the pedals come up
        }
        held_ = false;
    }
    void OnBeginFrame() override {
        if (held_) Apply();
    }
    // The old values stay in the fields but have no effect, since Hold replaces all three before
    // it applies them.
    void OnReset() override { held_ = false; }

private:
    // The truck is looked up at each write. If there is none the hold stays on, and a truck that
    // appears later gets the values at the next frame.
    void Apply() const {
        if (Rovan_CarControllerV3* car = PlayerTruck()) {
            car->inputs.throttleInput = throttle_;
            car->inputs.brakeInput = brake_;
            car->inputs.steerInput = steer_;
        }
    }
    bool held_ = false;
    float throttle_ = 0, brake_ = 0, steer_ = 0;
};

// Reverse is tested before neutral. Gears count from 0 inside the controller, so currentGear 0
// prints as 1.
std::string GearText(const Rovan_CarControllerV3& car) {
    if (car.direction < 0) return "R";
    if (car.NGear) return "N";
    return std::to_string(car.currentGear + 1);
}

bool SwitchEngine(Rovan_CarControllerV3& car, const Args& a, std::string&) {
    Rovan_API::SetEngine(&car, a.text(0) == "on");
    return true;
}

bool Truck(Rovan_CarControllerV3& car, const Args&, std::string&) {
    std::cout << "truck " << fmt::Vec(car.transform()->position(), 2) << " " << fmt::Fixed(car.speed, 1)
              << " km/h gear " << GearText(car) << (car.engineRunning ? "" : " engine off") << std::endl;
    PrintTruckEquipment(car);
    return true;
}

bool Look(Rovan_CarControllerV3& car, const Args&, std::string&) {
    Transform* root = car.transform()->root();
    std::cout << "look rotation " << fmt::Vec(root->eulerAngles(), 2) << std::endl;
    auto* code = root->gameObject()->GetComponent<CarCode>();
    // A truck without a CarCode has no mounts to list; the rotation line alone is a valid answer.
    if (!code) return true;
    for (AccessoryKind kind : kAllAccessoryKinds) {
        const CarCode::KindRow& row = CarCode::Row(kind);
        std::vector<Transform*> mounts;
        // The row holds pointers to members of _position: `mounts` for a kind with several mounts,
        // `mount` for a kind with one. isArray() tells which of them to follow.
        if (row.isArray()) {
            for (auto& m : code->_position.*row.mounts) mounts.push_back(m.get());
        } else {
            mounts.push_back((code->_position.*row.mount).get());
        }
        // One word per mount: its models joined by '+', '-' when it holds none.
        std::cout << "look " << KeyName(kind);
        for (Transform* m : mounts) {
            std::string models;
            // A null mount still prints "-", so each word keeps its mount's place in the line.
            // Models marked for destruction are still among the children and are skipped. Two
            // mounts, the first holding models a and b and the second empty, give "a+b -".
            if (m)
                for (Transform* c : m->children())
                    if (!c->gameObject()->markedForDestroy())
                        models += (models.empty() ? "" : "+") + c->gameObject()->name();
            std::cout << " " << (models.empty() ? "-" : models);
        }
        std::cout << std::endl;
    }
    return true;
}

bool Drive(const Args& a, std::string& err) {
    if (a.form() == 1) {  // off: the pedals come up, with or without a truck
        HeldInputs::Get().Release();
        return true;
    }
    // The lambda ignores the truck because HeldInputs finds it itself; the wrapper is there to
    // report the error when there is none.
    static const Run hold = OnPlayerTruck([](Rovan_CarControllerV3&, const Args& held, std::string&) {
        HeldInputs::Get().Hold(held.single(0), held.single(1), held.single(2));
        return true;
    });
    return hold(a, err);
}

}  // namespace

std::vector<Command> DriveCommands(Driver&) {
    // A value such as 1.5 is refused by the pattern, so Drive never sees it. "drive off" has one
    // word, fails the length check of the first form and matches the second.
    const Slot unit = Slot::Float(-1.0f, 1.0f);
    return {
        {"drive",
         Pattern::Forms({{unit, unit, unit}, {Slot::OneOf({"off"})}},
                        "three numbers from -1 to 1 (throttle, brake, steer) or off"),
         "T B S | off",
         "hold throttle T, brake B and steering S until changed; off releases them.\n"
         "T and B count from 0 to 1 (a negative value is taken as 0); S from -1 (full\n"
         "left) to 1 (full right). At a standstill a held brake with the throttle up puts\n"
         "the automatic box into reverse: there the brake drives backwards (at most\n"
         "25 km/h) and the throttle brakes; the throttle at a standstill goes forward again",
         Drive},
        {"engine", {{Slot::OneOf({"on", "off"})}, "on or off"}, "on|off", "switch the player truck's engine",
         OnPlayerTruck(SwitchEngine)},
        {"truck", {}, "", "print the player truck's position, speed (km/h) and gear", OnPlayerTruck(Truck)},
        {"look", {}, "", "print the player truck's rotation and the models on its accessory mounts",
         OnPlayerTruck(Look)},
    };
}

}  // namespace tollvane::cli
