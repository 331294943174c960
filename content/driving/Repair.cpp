// The driving scene's recovery road: the repair stations with their trailer
// spawn points, the repair button and its panels, the loading panel, the
// trailer spawn reset, and a banked ramp beside the road where a truck driven
// too hard tips over.

#include <memory>
#include <string>

#include "content/driving/Driving.h"
#include "content/ui/Widgets.h"
#include "engine/Engine.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/cargo/TrailerSpawnReset_MultiTrailer.h"
#include "game/cargo/TruckRolloverRepairTeleport.h"

namespace content::driving {

using namespace engine;

namespace {

struct StationPlace {
    const char* name;
    Vector3 position;
    float heading;  // degrees
};

// Beside the depot road and beside the western road; the trailer waits
// alongside the station, facing the same way as the repaired truck.
const StationPlace kStations[] = {
    {"RepairStation North", {30, 0, 90}, 0},
    {"RepairStation West", {-100, 0, 10}, 90},
};

void BuildStation(const StationPlace& s) {
    GameObject* station = GameObject::Create(s.name);
    station->SetTag("RepairStation");
    station->transform()->SetPositionAndRotation(s.position, math::Euler(0, s.heading, 0));
    // The workshop's sign; the forecourt itself is open ground.
    ui::Label("Sign", station->transform(), "تعمیرگاه", ui::Plain());
    GameObject* spawn = GameObject::Create("TrailerRepairSpawn", station->transform());
    spawn->transform()->SetLocalPosition({9, 0, -4});
}

// A kicker ramp on the depot road past the port, narrow enough for the left
// wheels alone: a truck or a rig that takes it at speed is thrown over.
void BuildRamp() {
    GameObject* ramp = GameObject::Create("RolloverRamp");
    ramp->transform()->SetPositionAndRotation({-1.3f, 1.5f, 300}, math::Euler(-25, 0, 0));
    ramp->AddComponent<BoxCollider>()->SetSize({2, 0.5f, 8});
}

std::shared_ptr<AnimatorController> SpinnerController() {
    auto c = std::make_shared<AnimatorController>();
    c->AddState("Spin", 1.0f, 0, true);
    return c;
}

}  // namespace

void BuildRepair() {
    for (const StationPlace& s : kStations) BuildStation(s);
    BuildRamp();

    // The repair's interface; the repair component on the player truck finds
    // it by these names when it wakes.
    GameObject* canvas = ui::Node("RepairCanvas", nullptr, ui::Mark::Interface);
    ui::MakeButton("RepairButton", canvas->transform(), "انتقال به تعمیرگاه", ui::CaptionAt::ChildText, ui::Plain(),
                   ui::Mark::Interface)
        ->gameObject()
        ->SetActive(false);

    GameObject* warning = ui::Node("RolloverWarningPanel", canvas->transform(), ui::Mark::Interface, false);
    ui::Label("Text", warning->transform(), "کامیون واژگون شده است. برای انتقال به تعمیرگاه دکمه تعمیر را بزن.",
              ui::Plain(), ui::Mark::Interface);

    GameObject* noCoins = ui::Node("InsufficientCoinsPanel", canvas->transform(), ui::Mark::Interface, false);
    ui::Label("Text", noCoins->transform(), "سکه کافی برای انتقال به تعمیرگاه نداری.", ui::Plain(),
              ui::Mark::Interface);
    Button* close = ui::MakeButton("CloseInsufficientCoinsButton", noCoins->transform(), "بستن",
                                   ui::CaptionAt::ChildText, ui::Plain(), ui::Mark::Interface);
    Ref<GameObject> panelRef(noCoins);
    close->onClick.AddListener([panelRef] {
        if (panelRef) panelRef->SetActive(false);
    });

    GameObject* loading = ui::Node("LoadingPanel", canvas->transform(), ui::Mark::Interface, false);
    ui::Label("Text", loading->transform(), "در حال انتقال به تعمیرگاه...", ui::Plain(), ui::Mark::Interface);
    ui::Node("LoadingSlider", loading->transform(), ui::Mark::Interface)->AddComponent<Slider>();
    ui::Node("LoadingSpinner", loading->transform(), ui::Mark::Interface)
        ->AddComponent<Animator>()
        ->runtimeAnimatorController = SpinnerController();

    // The paid recovery rides on the player's truck in the scenes that offer it:
    // when a truck becomes the player's here it gets the repair component, which
    // then finds this interface. The garage's preview copies of the same
    // templates have no recovery to offer and stay without it.
    static const bool fitted = [] {
        Rovan_SceneManager::OnPlayerSpawned.AddListener([](Rovan_CarControllerV3* car) {
            if (IsNone(car) || !GameObject::Find("RepairCanvas")) return;
            GameObject* root = car->transform()->root()->gameObject();
            if (!root->GetComponentInChildren<TruckRolloverRepairTeleport>(true))
                root->AddComponent<TruckRolloverRepairTeleport>();
        });
        return true;
    }();
    (void)fitted;

    // Trailers shown again go back to their loading points and wait there.
    GameObject::Create("TrailerSpawnReset")->AddComponent<TrailerSpawnReset_MultiTrailer>();
}

}  // namespace content::driving
