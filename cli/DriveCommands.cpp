/*
 * Lets a script drive the player truck and read back its state. `drive` hands its three values to
 * a single world module, which writes them into the truck's inputs at once and again at the start
 * of every frame until they are released or the world is reset. The other commands act once:
 * `engine` switches the engine, while `truck` and `look` print what they find. Arguments are
 * checked before anything is changed, so a refused command leaves the truck and the held values as
 * they were.
 */
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/Engine.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/garage/CarCode.h"

namespace tollvane::cli {

using namespace engine;

namespace {

// Looked up on each call and not stored, so held inputs follow the active vehicle when it changes.
Rovan_CarControllerV3* PlayerTruck() {
    Rovan_SceneManager* m = Rovan_SceneManager::Instance();
    return m ? m->activePlayerVehicle.get() : nullptr;
}

// Holds the script's pedals and steering and writes them into the player
// truck's inputs at the start of every frame, until they change or are released.
class HeldInputs : public WorldModule {
public:
    // The module joins the world on first use and only once. Being static, it stays alive for as
    // long as the world keeps its pointer.
    static HeldInputs& Get() {
        static HeldInputs* h = [] {
            static HeldInputs instance;
            World::Get().AddModule(&instance);
            return &instance;
        }();
        return *h;
    }
    // Applies at once as well as on later frames, so the truck's inputs already show the new
    // values before another frame is stepped.
    void Hold(float throttle, float brake, float steer) {
        held_ = true;
        throttle_ = throttle;
        brake_ = brake;
        steer_ = steer;
        Apply();
    }
    // The zeros must be written before the hold ends, because afterwards nothing here touches the
    // inputs and the last values would stay in them. With nothing held, the truck's inputs are
    // left alone.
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
    // Drops the hold without writing to a truck. The old numbers stay in the fields but have no
    // effect, since a new hold overwrites all three.
    void OnReset() override { held_ = false; }

private:
    // Without a truck nothing is written, but the hold stays and takes effect on the first frame
    // that has one.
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

// One range serves all three values, so a negative throttle or brake passes here and is handed on
// unchanged.
bool ParseUnit(const std::string& s, float& out) { return ParseFloat(s, out, -1.0f, 1.0f); }

// Reverse is tested before neutral, so it wins when both are set. Gears count from 0 inside and
// from 1 in the text: currentGear 0 prints "1".
std::string GearText(const Rovan_CarControllerV3& car) {
    if (car.direction < 0) return "R";
    if (car.NGear) return "N";
    return std::to_string(car.currentGear + 1);
}

}  // namespace

void AddDriveCommands(Driver& d) {
    d.AddCommand("drive", "drive T B S | off   hold throttle T, brake B and steering S until changed; off releases them.\n"
                 "                      T and B count from 0 to 1 (a negative value is taken as 0); S from -1 (full\n"
                 "                      left) to 1 (full right). At a standstill a held brake with the throttle up puts\n"
                 "                      the automatic box into reverse: there the brake drives backwards (at most\n"
                 "                      25 km/h) and the throttle brakes; the throttle at a standstill goes forward again",
                 [](const std::vector<std::string>& a, std::string& err) {
                     // Tested before the numbers and without asking for a truck, so a script can
                     // always let go of the pedals.
                     if (a.size() == 1 && a[0] == "off") {
                         HeldInputs::Get().Release();
                         return true;
                     }
                     float t = 0, b = 0, s = 0;
                     // The values go into locals first: "drive 1 0 x" fails on its third word and
                     // the earlier hold goes on unchanged.
                     if (a.size() != 3 || !ParseUnit(a[0], t) || !ParseUnit(a[1], b) || !ParseUnit(a[2], s)) {
                         err = "drive takes three numbers from -1 to 1 (throttle, brake, steer) or off";
                         return false;
                     }
                     // Holding would work without a truck too, but the script is told that nothing
                     // is being driven.
                     if (!PlayerTruck()) {
                         err = "no player truck";
                         return false;
                     }
                     HeldInputs::Get().Hold(t, b, s);
                     return true;
                 });
    d.AddCommand("engine", "engine on|off       switch the player truck's engine",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (a.size() != 1 || (a[0] != "on" && a[0] != "off")) {
                         err = "engine takes on or off";
                         return false;
                     }
                     Rovan_CarControllerV3* car = PlayerTruck();
                     if (!car) {
                         err = "no player truck";
                         return false;
                     }
                     // The word was checked above, so whatever is not "on" is "off" here.
                     Rovan_API::SetEngine(car, a[0] == "on");
                     return true;
                 });
    d.AddCommand("truck", "truck               print the player truck's position, speed (km/h) and gear",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (!a.empty()) {
                         err = "truck takes no arguments";
                         return false;
                     }
                     Rovan_CarControllerV3* car = PlayerTruck();
                     if (!car) {
                         err = "no player truck";
                         return false;
                     }
                     std::cout << "truck " << fmt::Vec(car->transform()->position(), 2) << " "
                               << fmt::Fixed(car->speed, 1) << " km/h gear " << GearText(*car)
                               << (car->engineRunning ? "" : " engine off") << std::endl;
                     // Continues the listing with the fuel, cruise, horn, gearbox and light lines.
                     PrintTruckEquipment(*car);
                     return true;
                 });
    d.AddCommand("look", "look                print the player truck's rotation and the models on its accessory mounts",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (!a.empty()) {
                         err = "look takes no arguments";
                         return false;
                     }
                     Rovan_CarControllerV3* car = PlayerTruck();
                     if (!car) {
                         err = "no player truck";
                         return false;
                     }
                     Transform* root = car->transform()->root();
                     std::cout << "look rotation " << fmt::Vec(root->eulerAngles(), 2) << std::endl;
                     auto* code = root->gameObject()->GetComponent<CarCode>();
                     // A truck without a CarCode has no mounts to list; the rotation alone is a
                     // full answer and the command succeeds.
                     if (!code) return true;
                     for (AccessoryKind kind : kAllAccessoryKinds) {
                         const CarCode::KindRow& row = CarCode::Row(kind);
                         std::vector<Transform*> mounts;
                         // A row holds a pointer to a member of the mount table, which is either
                         // an array of mounts or a single one. Both become one list here, so the
                         // printing below has a single form.
                         if (row.isArray()) {
                             for (auto& m : code->_position.*row.mounts) mounts.push_back(m.get());
                         } else {
                             mounts.push_back((code->_position.*row.mount).get());
                         }
                         // One word per mount: its models joined by '+', '-' when it holds none.
                         std::cout << "look " << KeyName(kind);
                         for (Transform* m : mounts) {
                             std::string models;
                             // A missing mount prints "-" just as an empty one does, so the number
                             // of words tells the number of mounts. Two models named A and B print
                             // "A+B"; a model already marked for destruction is left out.
                             if (m)
                                 for (Transform* c : m->children())
                                     if (!c->gameObject()->markedForDestroy())
                                         models += (models.empty() ? "" : "+") + c->gameObject()->name();
                             std::cout << " " << (models.empty() ? "-" : models);
                         }
                         std::cout << std::endl;
                     }
                     return true;
                 });
}

}  // namespace tollvane::cli
