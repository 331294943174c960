// The world around the road: the walled stretches of road, the ring camera and
// its switch, the minimap cameras, the depot barrier, wind turbines, the
// panel zones and the older pick-up and drop-off job.

#include <memory>
#include <string>
#include <vector>

#include "content/driving/Driving.h"
#include "content/ui/Widgets.h"
#include "engine/Engine.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraRig.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/cargo/EndMove.h"
#include "game/cargo/MoveManager.h"
#include "game/cargo/StartMove.h"
#include "game/truck/CustomLockCameraY.h"
#include "game/truck/Enter.h"
#include "game/truck/Enter1.h"
#include "game/truck/EnterShow.h"
#include "game/truck/Mine1.h"
#include "game/truck/MiniMap.h"
#include "game/truck/PlayAnimationOnTrigger.h"
#include "game/truck/ResetCar.h"
#include "game/truck/RoadBoundaryPath.h"
#include "game/truck/RotationWindTurbine.h"
#include "game/truck/ScriptSwitchCamera.h"

namespace content::driving {

using namespace engine;

namespace {

// The reward of one pick-up job.
constexpr int kJobPrice = 300;

// A road whose walls keep the truck on it: the points are drawn once, and the
// walls are built from them when the scene loads.
void BuildRoad(const std::string& name, const std::vector<Vector3>& points, float width) {
    // The width and the points have to be in place before BuildBoundary, since the walls are built
    // from them. Points are added in the order of the list, so a caller lists them as the road
    // runs.
    GameObject* road = GameObject::Create(name);
    auto* path = road->AddComponent<RoadBoundaryPath>();
    path->allowedRoadWidth = width;
    for (const Vector3& p : points) path->AddWorldPoint(p);
    path->BuildBoundary();
}

// Needs the chase camera that BuildWorld makes, so BuildWorld has to run first. Both buttons call
// the same ScriptSwitchCamera, which holds the two cameras it switches between.
void BuildCameras(Transform* hud) {
    // The ring camera circles high over the depot; its height stays pinned.
    GameObject* ring = GameObject::Create("RingCamera");
    // The height of 40 appears again as m_YPosition below. Change the two together, or the camera
    // starts at one height and is pinned at another.
    ring->transform()->SetPositionAndRotation({0, 40, -60}, math::Euler(30, 0, 0));
    ring->AddComponent<Camera>()->fieldOfView = 55;
    ring->AddComponent<VirtualCamera>();
    ring->AddComponent<CustomLockCameraY>()->m_YPosition = 40;
    // Starts switched off so that the chase camera gives the first view. The switch below gets the
    // pointer itself and need not look up an inactive object by name.
    ring->SetActive(false);

    auto* sw = GameObject::Create("CameraSwitch")->AddComponent<ScriptSwitchCamera>();
    // Found by name, so the string has to match the one in BuildWorld letter for letter.
    sw->MainCamera = GameObject::Find("RovanCamera=0");
    sw->RingCamera = ring;
    ui::MakeButton("RingCameraButton", hud, "دوربین آسمان", ui::CaptionAt::ChildText, ui::Plain(), ui::Mark::Interface)
        ->onClick.AddListener(sw, &ScriptSwitchCamera::SwitchToNoise);
    ui::MakeButton("ChaseCameraButton", hud, "دوربین تعقیب", ui::CaptionAt::ChildText, ui::Plain(), ui::Mark::Interface)
        ->onClick.AddListener(sw, &ScriptSwitchCamera::SwitchTOMain);

    // The minimap: straight down over the truck, and a tilted view of the area.
    GameObject* top = GameObject::Create("MiniMapCamera");
    top->SetTag("MiniMapCamera");
    top->transform()->SetPosition({0, 120, 0});
    // An orthographic camera shows the same area from any height, so 120 does not set the map's
    // scale; it keeps the camera above what the map shows, such as the turbine rotors at 30.
    top->AddComponent<Camera>()->orthographic = true;
    top->AddComponent<MiniMap>();
    GameObject* tilted = GameObject::Create("MiniMapTiltCamera");
    tilted->transform()->SetPosition({0, 60, 0});
    tilted->AddComponent<Camera>();
    tilted->AddComponent<Mine1>();
}

// BuildBarrier passes the same state name, "Open", to the trigger component as animationName, so a
// rename has to touch both places.
std::shared_ptr<AnimatorController> BarrierController() {
    auto c = std::make_shared<AnimatorController>();
    c->AddState("Open", 1.0f);
    return c;
}

// The depot barrier: its arm lifts while the player's truck is under it.
void BuildBarrier() {
    // The zone is 5 high with its centre at 2.5, so it stands on the ground; it covers x -6 to 6
    // and z 18 to 22. A truck leaving the start position at z 0, facing +z, meets it on the way
    // north. The collider sits on the gate and not on the arm, so the zone stays put while the arm
    // lifts.
    GameObject* gate = GameObject::Create("DepotBarrier");
    gate->transform()->SetPosition({0, 0, 20});
    auto* zone = gate->AddComponent<BoxCollider>();
    zone->SetIsTrigger(true);
    zone->SetSize({12, 5, 4});
    zone->SetCenter({0, 2.5f, 0});
    GameObject* arm = GameObject::Create("BarrierArm", gate->transform());
    arm->transform()->SetLocalPosition({-5, 1.2f, 0});
    arm->AddComponent<Animator>()->runtimeAnimatorController = BarrierController();
    // Sits on the gate beside the trigger collider, while the Animator is on the child arm. It is
    // given the state's name and a duration here, not the Animator.
    auto* scrub = gate->AddComponent<PlayAnimationOnTrigger>();
    scrub->animationName = "Open";
    scrub->animationDuration = 1.5f;
}

void BuildTurbines() {
    const Vector3 places[] = {{-70, 0, 120}, {-80, 0, 160}, {75, 0, 200}};
    int n = 0;
    for (const Vector3& p : places) {
        GameObject* tower = GameObject::Create("WindTurbine" + std::to_string(++n));
        tower->transform()->SetPosition(p);
        GameObject* rotor = GameObject::Create("Rotor", tower->transform());
        rotor->transform()->SetLocalPosition({0, 30, 0});
        rotor->transform()->SetLocalEulerAngles({90, 0, 0});  // its up axis points along the wind
        // n was already raised for the tower's name, so it runs from 1 to 3 here and the speeds
        // are 50, 60 and 70.
        rotor->AddComponent<RotationWindTurbine>()->Speed = 40.0f + 10.0f * static_cast<float>(n);
    }
}

// Panel zones: a sign at the repair station, a notice that hides while inside
// the port gate, and a hint that goes away once the player drives through.
void BuildPanelZones(Transform* hud) {
    // Makes a trigger that the truck can drive through, and returns it so that the caller can add
    // the one component that differs. The box reaches 7 m from its point along x and z, and its
    // raised centre puts the bottom at ground level: the port gate's zone covers z 133 to 147.
    auto zone = [](const std::string& name, const Vector3& at) {
        GameObject* z = GameObject::Create(name);
        z->transform()->SetPosition(at);
        auto* box = z->AddComponent<BoxCollider>();
        box->SetIsTrigger(true);
        box->SetSize({14, 5, 14});
        box->SetCenter({0, 2.5f, 0});
        return z;
    };
    // The last argument is the panel's visibility at the start. The sign waits hidden for its
    // zone, while the notice and the hint below start visible because their zones take them away.
    GameObject* welcome = ui::Node("RepairWelcomePanel", hud, ui::Mark::Interface, false);
    ui::Label("Text", welcome->transform(), "به تعمیرگاه خوش آمدی", ui::Plain(), ui::Mark::Interface);
    // enter, Enter1 and Enter are three different components whose names differ by a capital or a
    // digit. Each has a Panel field, so a mix-up would still compile but give the panel another
    // zone's behaviour.
    zone("RepairWelcomeZone", {30, 0, 90})->AddComponent<enter>()->Panel = welcome;

    GameObject* notice = ui::Node("PortNoticePanel", hud, ui::Mark::Interface, true);
    ui::Label("Text", notice->transform(), "بندر: سرعت را کم کن", ui::Plain(), ui::Mark::Interface);
    zone("PortGateZone", {0, 0, 140})->AddComponent<Enter1>()->Panel = notice;

    GameObject* hint = ui::Node("StartHintPanel", hud, ui::Mark::Interface, true);
    ui::Label("Text", hint->transform(), "برای شروع، با دنده عقب به تریلر پشت سرت وصل شو", ui::Plain(),
              ui::Mark::Interface);
    // Covers z 23 to 37, beyond the barrier's zone and clear of the start position, so the hint
    // stays up while the player reverses to the first trailer.
    zone("StartHintZone", {0, 0, 30})->AddComponent<Enter>()->Panel = hint;
}

// The builder captures its values by copy, so it does not depend on this call's arguments still
// existing when it runs. The copied pointers refer to string literals, which live as long as the
// program.
GameObject* MarkerTemplate(const char* key, const char* name, const char* tag, bool start) {
    return World::Get().Template(key, [name, tag, start] {
        GameObject* m = GameObject::Create(name);
        m->SetTag(tag);
        auto* box = m->AddComponent<BoxCollider>();
        // As a trigger the marker does not stop the truck. The box reaches 3 m to each side of its
        // point and stands from the ground to 4 m.
        box->SetIsTrigger(true);
        box->SetSize({6, 4, 6});
        box->SetCenter({0, 2, 0});
        if (start) m->AddComponent<StartMove>();
        else m->AddComponent<EndMove>();
        return m;
    });
}

// The job's fields are filled after the component is added, so code that runs while it is being
// added cannot count on them. The marker and crate models come from templates, the places from
// plain named objects.
void BuildPickupJob(Transform* hud) {
    auto* job = GameObject::Create("MoveManager")->AddComponent<MoveManager>();
    job->Price = kJobPrice;
    job->StartModel = MarkerTemplate("driving/PickupMarker", "PickupMarker", "StartMove", true);
    job->EndModel = MarkerTemplate("driving/DropoffMarker", "DropoffMarker", "EndMove", false);
    job->ModelMove = World::Get().Template("driving/Crate", [] { return GameObject::Create("Crate"); });
    // Numbers the points from 1 in list order, so the first pick-up place is "PickupPoint1" at z
    // 60.
    auto points = [](const std::string& prefix, std::initializer_list<Vector3> at) {
        std::vector<Ref<Transform>> out;
        int n = 0;
        for (const Vector3& p : at) {
            GameObject* go = GameObject::Create(prefix + std::to_string(++n));
            go->transform()->SetPosition(p);
            out.emplace_back(go->transform());
        }
        return out;
    };
    job->StartPosition = points("PickupPoint", {{0, 0, 60}, {-28, 0, 110}, {24, 0, 185}});
    // The first drop-off, at z 240, lies on the walled port road, which runs from z 205 to 290.
    // Moving that road means checking this point too.
    job->EndPositions = points("DropoffPoint", {{0, 0, 240}, {-60, 0, 210}, {110, 0, -10}});

    GameObject* startPanel = ui::Node("Panel_StartMove", hud, ui::Mark::Interface, false);
    ui::Label("Text", startPanel->transform(), "بار آماده است. بارگیری شروع شود؟", ui::Plain(), ui::Mark::Interface);
    // StartMove here is the manager's method, not the component of the same name that
    // MarkerTemplate puts on the pick-up marker; EndMove below is the same case.
    ui::MakeButton("StartMoveButton", startPanel->transform(), "شروع بارگیری", ui::CaptionAt::ChildText, ui::Plain(),
                   ui::Mark::Interface)
        ->onClick.AddListener(job, &MoveManager::StartMove);
    GameObject* endPanel = ui::Node("Panel_EndMove", hud, ui::Mark::Interface, false);
    ui::Label("Text", endPanel->transform(), "به مقصد رسیدی. بار تحویل داده شود؟", ui::Plain(), ui::Mark::Interface);
    ui::MakeButton("EndMoveButton", endPanel->transform(), "تحویل بار", ui::CaptionAt::ChildText, ui::Plain(),
                   ui::Mark::Interface)
        ->onClick.AddListener(job, &MoveManager::EndMove);
    GameObject* score = ui::Node("Panel_Score", hud, ui::Mark::Interface, false);
    ui::Label("ScoreCaption", score->transform(), "پاداش این بار", ui::Plain(), ui::Mark::Interface);
    job->ShowScore = ui::Label("ShowScore", score->transform(), "0", ui::Plain(), ui::Mark::Interface);
    // The coin label belongs to BuildWorld's canvas. Without it the job is still built, and
    // currency is left as it was.
    if (GameObject* coins = GameObject::Find("CoinText")) job->currency = coins->GetComponent<Text>();
    job->Panel_StartMove = startPanel;
    job->Panel_EndMove = endPanel;
    job->Panel_Score = score;
}

}  // namespace

// Runs after BuildWorld, because it finds the chase camera, the coin label and the reset button by
// name. The canvas comes before the builders that hang their buttons and panels under it.
void BuildWorldHelpers() {
    // The port road north of the port, and the western road past the western
    // station, with a bend and a hairpin.
    BuildRoad("PortRoad", {{0, 0, 205}, {0, 0, 290}}, 8);
    BuildRoad("WestRoad", {{-110, 0, 10}, {-170, 0, 10}, {-210, 0, 50}, {-210, 0, 110}, {-180, 0, 140}}, 9);

    GameObject* hud = ui::Node("WorldCanvas", nullptr, ui::Mark::Interface);
    BuildCameras(hud->transform());
    BuildBarrier();
    BuildTurbines();
    BuildPanelZones(hud->transform());
    BuildPickupJob(hud->transform());
    // BuildWorld already connected this button to GameManager::resetpos; ResetCar is added to the
    // same object and leaves that listener in place.
    if (GameObject* reset = GameObject::Find("ResetButton")) reset->AddComponent<ResetCar>();
}

}  // namespace content::driving
