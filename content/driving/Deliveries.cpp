// The driving scene's destinations and everything around a delivery: the
// destination chooser and its buttons, each destination's delivery zone with
// its marker and reward gate, the cancel-mission button with its confirm
// panel, the second chase camera, and the camera and pause buttons.
//
// Layout: the truck starts at the origin facing +z (content/driving/World.cpp)
// with trailer 1 straight behind it (content/driving/Trailers.cpp). The first
// destination's zone lies straight ahead on the road, from z = 145 to z = 175,
// so that a truck that has just backed onto that trailer reaches it by driving
// straight on (content/scripts/first-delivery.txt). The other two lie off to the sides.

#include <string>

#include "content/driving/Driving.h"
#include "content/ui/Widgets.h"
#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_Camera.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CancelMissionButton.h"
#include "game/cargo/CargoDestination.h"
#include "game/cargo/ConfirmCancelMission.h"
#include "game/cargo/DestinationSave.h"
#include "game/cargo/TrailerTPSDistance.h"
#include "game/cargo/ontrigger.h"

namespace content::driving {

using namespace engine;

namespace {

// Coins paid into the wallet for every delivery.
constexpr int kDeliveryReward = 1000;

struct DestinationSpot {
    const char* label;  // shown on its button
    Vector3 position;   // centre of the zone, on the ground
    float heading;      // degrees about y; the zone's long side follows it
};

// The first one straight ahead of the start pose, on the road.
const DestinationSpot kDestinations[] = {
    {"انبار بندر", {0, 0, 160}, 0},
    {"معدن سنگ", {140, 0, 60}, 90},
    {"سیلوی غله", {-140, 0, 60}, 270},
};

// Size of a delivery zone: room for a truck with its trailer, across and along.
const Vector3 kZoneSize{14, 8, 30};

// One destination: the object the chooser shows (tagged "EndMove"), its
// delivery zone, the zone's marker and the gate that pays the reward.
GameObject* MakeDestination(int number, const DestinationSpot& spot, Transform* parent) {
    const std::string n = std::to_string(number);
    GameObject* destination = GameObject::Create("Destination" + n, parent);
    destination->SetTag("EndMove");
    destination->transform()->SetPositionAndRotation(spot.position, math::Euler(0, spot.heading, 0));

    GameObject* zoneObject = GameObject::Create("DeliveryZone" + n, destination->transform());
    zoneObject->transform()->SetLocalPosition({0, kZoneSize.y / 2, 0});
    auto* trigger = zoneObject->AddComponent<BoxCollider>();
    trigger->SetIsTrigger(true);
    trigger->SetSize(kZoneSize);

    auto* zone = zoneObject->AddComponent<CargoDestination>();
    zone->destinationTrigger = trigger;

    // The reward gate shares the zone's trigger and is added after the zone, so
    // it hears each entry once the zone has dealt with it. It counts the
    // trailers' colliders (tagged "IaCar"), not the truck's, and pays the reward
    // only for the entry the zone accepted as a delivery: a parked trailer pushed
    // into the zone, or a delivery the mission manager refused, pays nothing.
    // The delivery has unhitched the trailer by then, so the gate does not ask
    // for a hitched one; the zone has already checked that.
    auto* rewardGate = zoneObject->AddComponent<ontrigger>();
    rewardGate->onlyIaCarCanTrigger = true;
    Ref<ontrigger> gateRef = rewardGate;
    Ref<CargoDestination> zoneRef = zone;
    // The reward is saved in the frame of the delivery that saved the trailer's
    // state, so the two reach the disk together.
    rewardGate->onTriggerEnter.AddListener([gateRef, zoneRef](bool entered) {
        if (!(entered && gateRef && zoneRef && zoneRef->completed)) return;
        gateRef->addcoin(kDeliveryReward);
        PlayerPrefs::Save();
    });

    GameObject* marker =
        ui::Label("DestinationMarker" + n, zoneObject->transform(), spot.label, ui::Plain())->gameObject();
    zone->destinationVisual = marker;
    return destination;
}

void AddDestinations(Transform* world, Transform* ui) {
    GameObject* chooserObject = GameObject::Create("DestinationChooser", world);
    auto* chooser = chooserObject->AddComponent<DestinationSave>();
    GameObject* panel = GameObject::Create("DestinationPanel", ui);
    int number = 1;
    for (const DestinationSpot& spot : kDestinations) {
        chooser->destinations.push_back(MakeDestination(number, spot, world));
        GameObject* button = ui::MakeButton("DestinationButton" + std::to_string(number), panel->transform(),
                                            spot.label, ui::CaptionAt::Self, ui::Plain())
                                 ->gameObject();
        const int index = number - 1;
        Ref<DestinationSave> chooserRef = chooser;
        button->GetComponent<Button>()->onClick.AddListener([chooserRef, index] {
            if (chooserRef) chooserRef->SelectDestination(index);
        });
        ++number;
    }
    GameObject* clear =
        ui::MakeButton("ClearDestinationButton", panel->transform(), "لغو مقصد", ui::CaptionAt::Self, ui::Plain())
            ->gameObject();
    Ref<DestinationSave> chooserRef = chooser;
    clear->GetComponent<Button>()->onClick.AddListener([chooserRef] {
        if (chooserRef) chooserRef->ClearSavedDestination();
    });
}

// The cancel button (shown only while the mission trailer is hitched) opens the confirm panel.
void AddCancel(Transform* ui) {
    GameObject* cancelButton =
        ui::MakeButton("CancelMissionButton", ui, "لغو ماموریت", ui::CaptionAt::Self, ui::Plain())->gameObject();
    // The panel's question is its own text, above its two buttons.
    GameObject* panel =
        ui::Label("CancelMissionPanel", ui, "این ماموریت لغو شود؟ هزینه آن از سکه ها کم می شود.", ui::Plain())->gameObject();
    GameObject* confirmButton =
        ui::MakeButton("ConfirmCancelButton", panel->transform(), "بله، لغو کن", ui::CaptionAt::Self, ui::Plain())
            ->gameObject();
    auto* confirm = confirmButton->AddComponent<ConfirmCancelMission>();
    confirm->cancelPanel = panel;
    GameObject* closeButton =
        ui::MakeButton("CloseCancelPanelButton", panel->transform(), "خیر", ui::CaptionAt::Self, ui::Plain())
            ->gameObject();
    panel->SetActive(false);

    Ref<GameObject> panelRef = panel;
    Ref<ConfirmCancelMission> confirmRef = confirm;
    cancelButton->GetComponent<Button>()->onClick.AddListener([panelRef] {
        if (panelRef) panelRef->SetActive(true);
    });
    confirmButton->GetComponent<Button>()->onClick.AddListener([confirmRef] {
        if (confirmRef) confirmRef->ConfirmCancel();
    });
    closeButton->GetComponent<Button>()->onClick.AddListener([panelRef] {
        if (panelRef) panelRef->SetActive(false);
    });

    // Watches the mission from an object that stays active while the button is hidden.
    auto* watcher = GameObject::Create("CancelMissionWatcher", ui)->AddComponent<CancelMissionButton>();
    watcher->cancelButtonObject = cancelButton;
}

// The second chase camera (a high view of the whole rig, shown with a trailer
// once its button allowed it), the buttons that switch to it and back to the
// main camera, and the pause buttons.
void AddCameraAndPauseControls(Transform* ui) {
    GameObject* second = GameObject::Create("RovanCamera=1");
    second->SetTag("MainCamera");  // the drawing camera while it is shown (the main one is hidden then)
    second->AddComponent<Camera>()->fieldOfView = 55;
    auto* camera = second->AddComponent<Rovan_Camera>();
    camera->TPSDistance = 22;
    camera->TPSHeight = 9;
    second->SetActive(false);

    // The distance component belongs on the main chase camera; add it when the world left it out.
    for (GameObject* root : World::Get().SceneRoots(World::Get().buildSceneHandle())) {
        Transform* main = root->transform()->FindDeep("RovanCamera=0");
        if (!main) continue;
        Rovan_Camera* mainCamera = main->gameObject()->GetComponentInChildren<Rovan_Camera>(true);
        GameObject* holder = mainCamera ? mainCamera->gameObject() : main->gameObject();
        if (!holder->GetComponent<TrailerTPSDistance>()) holder->AddComponent<TrailerTPSDistance>();
        break;
    }

    GameObject* controls = GameObject::Create("TrailerControls", ui);
    auto* buttons = controls->AddComponent<ontrigger>();
    Ref<ontrigger> buttonsRef = buttons;
    ui::MakeButton("TrailerCameraButton", controls->transform(), "دوربین تریلر", ui::CaptionAt::Self, ui::Plain())
        ->gameObject()
        ->GetComponent<Button>()
        ->onClick.AddListener([buttonsRef] {
            if (buttonsRef) buttonsRef->EnableCamera1Button();
        });
    // Back to the main chase camera: the camera rule without a trailer.
    ui::MakeButton("MainCameraButton", controls->transform(), "دوربین اصلی", ui::CaptionAt::Self, ui::Plain())
        ->gameObject()
        ->GetComponent<Button>()
        ->onClick.AddListener([buttonsRef] {
            if (buttonsRef) buttonsRef->setmode(false);
        });

    GameObject* pausePanel = GameObject::Create("DeliveryPausePanel", ui);
    GameObject* resume =
        ui::MakeButton("ResumeGameButton", pausePanel->transform(), "ادامه", ui::CaptionAt::Self, ui::Plain())
            ->gameObject();
    pausePanel->SetActive(false);
    ui::MakeButton("PauseGameButton", controls->transform(), "توقف", ui::CaptionAt::Self, ui::Plain())
        ->gameObject()
        ->GetComponent<Button>()
        ->onClick.AddListener([buttonsRef] {
            if (buttonsRef) buttonsRef->pausegame();
        });
    resume->GetComponent<Button>()->onClick.AddListener([buttonsRef] {
        if (buttonsRef) buttonsRef->resumegame();
    });
    Ref<GameObject> pausePanelRef = pausePanel;
    buttons->onPause.AddListener([pausePanelRef] {
        if (pausePanelRef) pausePanelRef->SetActive(true);
    });
    buttons->onResume.AddListener([pausePanelRef] {
        if (pausePanelRef) pausePanelRef->SetActive(false);
    });
}

// The reward gates count only colliders tagged "IaCar": the trailers' own
// colliders carry that tag, so the truck alone never opens a gate. The
// trailers are built before the deliveries.
void TagTrailerGateColliders() {
    for (GameObject* root : World::Get().SceneRoots(World::Get().buildSceneHandle())) {
        for (BAR* trailer : root->GetComponentsInChildren<BAR>(true))
            for (Collider* c : trailer->GetComponentsInChildren<Collider>(true))
                if (!c->isTrigger() && c->gameObject()->CompareTag("Untagged")) c->gameObject()->SetTag("IaCar");
    }
}

}  // namespace

void BuildDeliveries() {
    TagTrailerGateColliders();
    GameObject* world = GameObject::Create("Deliveries");
    GameObject* ui = GameObject::Create("DeliveryUI");
    AddDestinations(world->transform(), ui->transform());
    AddCancel(ui->transform());
    AddCameraAndPauseControls(ui->transform());
}

}  // namespace content::driving
