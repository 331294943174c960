// The trailers of the driving scene, their loading points (the mission source
// markers) and the mission manager.

#include <memory>
#include <string>
#include <vector>

#include "content/driving/Driving.h"
#include "content/driving/TrailerLamps.h"
#include "content/trucks/Chassis.h"
#include "content/ui/Widgets.h"
#include "engine/Engine.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/cargo/ActivateAnimator.h"
#include "game/cargo/BAR.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/PlayAnimationOnClick.h"

namespace content::driving {

using namespace engine;

namespace {

struct TrailerPlace {
    int cargoID;
    Vector3 position;
    float yaw;  // degrees
};

// The depot yard: trailer 1 stands straight behind the truck's start (the
// truck faces +z from the origin), its kingpin 6 m behind the truck's hitch,
// so a short straight reverse hitches it; the others stand further off, one
// of them at an angle.
const TrailerPlace kDepot[] = {
    {1, {0, 0, -15.2f}, 0},
    {2, {14, 0, -20.0f}, 0},
    {3, {-16, 0, -24.0f}, 30},
};

// The other yards: a row of trailers side by side, noses to the yard's lane.
// Delivered trailers stay gone, so the map holds work for many deliveries.
struct Yard {
    Vector3 first;  // the first trailer of the row
    float yaw;      // the way the trailers face
    int count;
};
constexpr float kYardSpacing = 7.0f;  // between neighbours, across the row
const Yard kYards[] = {
    {{40, 0, -30}, 0, 5},
    {{-40, 0, -30}, 0, 5},
    {{-14, 0, -80}, 0, 5},
    {{90, 0, 150}, 180, 5},
    {{-90, 0, 150}, 180, 4},
    {{48, 0, 240}, 180, 5},
};

// Every trailer's place, in id order: the depot's, then each yard's row.
std::vector<TrailerPlace> TrailerPlaces() {
    std::vector<TrailerPlace> places(std::begin(kDepot), std::end(kDepot));
    for (const Yard& y : kYards) {
        const Quaternion rot = math::Euler(0, y.yaw, 0);
        for (int i = 0; i < y.count; ++i) {
            const int id = static_cast<int>(places.size()) + 1;
            places.push_back({id, y.first + rot * Vector3(kYardSpacing * static_cast<float>(i), 0, 0), y.yaw});
        }
    }
    return places;
}

// Hitch distance of the yard's trailers: the kingpin sits 1 m inside the
// trailer's front, so it can come no closer than 0.8 m to the truck's "AT"
// before the bodies touch.
constexpr float kHitchRange = 1.0f;

// A trailer that stands level on its own axles while parked: its load sits
// over the axle group, so the front needs no support until it is hitched.
trucks::ChassisSpec YardTrailer() {
    trucks::ChassisSpec s = trucks::TrailerDefaults();
    s.centerOfMass = {0, 1.5f, s.rearAxle - s.axleSpacing * 0.5f};
    return s;
}

// The landing-gear animation: rests retracted, "OpenJack" lowers it.
std::shared_ptr<AnimatorController> JackController() {
    static std::weak_ptr<AnimatorController> shared;
    if (auto c = shared.lock()) return c;
    auto c = std::make_shared<AnimatorController>();
    c->AddState("Retracted", 1.0f);
    c->AddState("OpenJack", 1.5f);
    shared = c;
    return c;
}

ActivateAnimator* BuildJack(Transform* trailer, const std::string& name, const Vector3& local) {
    GameObject* jack = GameObject::Create(name, trailer);
    jack->transform()->SetLocalPosition(local);
    Animator* anim = jack->AddComponent<Animator>();
    anim->runtimeAnimatorController = JackController();
    ActivateAnimator* a = jack->AddComponent<ActivateAnimator>();
    a->animator = anim;
    return a;
}

// The warning triangle a driver sets out behind a parked trailer.
GameObject* WarningTriangleTemplate() {
    return World::Get().Template("driving/WarningTriangle", [] { return GameObject::Create("WarningTriangle"); });
}

// The pad under a lowered jack: shown once the jacks are down, gone when the
// hitch raises them again.
GameObject* BuildJackPad(Transform* trailer, const std::string& name, const Vector3& jackLocal) {
    GameObject* pad = GameObject::Create(name, trailer);
    pad->transform()->SetLocalPosition({jackLocal.x, 0.05f, jackLocal.z});
    pad->SetActive(false);
    return pad;
}

void BuildTrailer(const TrailerPlace& place) {
    const std::string id = std::to_string(place.cargoID);
    GameObject* root = GameObject::Create("Trailer " + id);
    root->transform()->SetPositionAndRotation(place.position, math::Euler(0, place.yaw, 0));
    trucks::BuildTrailerChassis(root, YardTrailer());
    Transform* t = root->transform();

    BAR* bar = root->AddComponent<BAR>();
    bar->cargoID = place.cargoID;
    bar->range = kHitchRange;

    // Two jacks at the front of the trailer, lowered from the trailer's panel.
    const Vector3 jackL{-1.0f, 0.4f, 3.8f}, jackR{1.0f, 0.4f, 3.8f};
    ActivateAnimator* left = BuildJack(t, "JackL", jackL);
    ActivateAnimator* right = BuildJack(t, "JackR", jackR);
    bar->jackAnimators = {left, right};
    GameObject* padL = BuildJackPad(t, "JackPadL", jackL);
    GameObject* padR = BuildJackPad(t, "JackPadR", jackR);
    bar->objectsToReset = std::vector<Ref<GameObject>>{padL, padR};

    // The triangle set out behind the trailer: the panel places copies of it.
    GameObject* triangle = Instantiate(WarningTriangleTemplate(), t);
    triangle->SetName("WarningTriangle " + id);
    triangle->transform()->SetLocalPosition({0, 0, -9.0f});
    triangle->SetActive(false);
    bar->spawnObject = triangle;

    // The click of the kingpin locking, heard when the trailer's own check hitches it.
    AudioSource* click = root->AddComponent<AudioSource>();
    click->clip = std::make_shared<AudioClip>("HitchClick", 0.4f);
    Ref<AudioSource> clickRef(click);
    bar->onAttached.AddListener([clickRef] {
        if (clickRef) clickRef->Play();
    });

    // The trailer's own interface: lower the jacks, or work the crank by hand.
    GameObject* canvas = GameObject::Create("TrailerCanvas " + id, t);
    ui::Label("Title", canvas->transform(), "تریلر " + id, ui::Plain());
    Button* lower = ui::MakeButton("LowerJacks " + id, canvas->transform(), "پایین آوردن جک ها",
                                   ui::CaptionAt::ChildText, ui::Plain());
    Ref<ActivateAnimator> l(left), r(right);
    Ref<GameObject> pl(padL), pr(padR);
    lower->onClick.AddListener([l, r, pl, pr] {
        if (l) l->ActivateAndPlay();
        if (r) r->ActivateAndPlay();
        if (pl) pl->SetActive(true);
        if (pr) pr->SetActive(true);
    });
    PlayAnimationOnClick* crank = canvas->AddComponent<PlayAnimationOnClick>();
    crank->animator = left->animator;
    Button* crankButton =
        ui::MakeButton("CrankJack " + id, canvas->transform(), "چرخاندن جک", ui::CaptionAt::ChildText, ui::Plain());
    Ref<PlayAnimationOnClick> c(crank);
    crankButton->onClick.AddListener([c] {
        if (c) c->PlayAnimation();
    });
    Button* triangleButton = ui::MakeButton("PlaceTriangle " + id, canvas->transform(), "مثلث احتیاط",
                                            ui::CaptionAt::ChildText, ui::Plain());
    Ref<BAR> barRef(bar);
    triangleButton->onClick.AddListener([barRef] {
        if (barRef) barRef->instans(barRef->spawnObject.get());
    });
    bar->canvasRoot = canvas;
    FitTrailerLamps(root, place.cargoID);
}

// A loading point beside a trailer: shown while no mission runs.
void BuildSource(const TrailerPlace& place) {
    GameObject* marker = GameObject::Create("LoadingPoint " + std::to_string(place.cargoID));
    marker->SetTag("Mabda");
    const Quaternion rot = math::Euler(0, place.yaw, 0);
    marker->transform()->SetPositionAndRotation(place.position + rot * Vector3(4.0f, 0, 0), rot);
}

}  // namespace

void BuildParkedTrailer(int cargoID, float x, float z, float yawDegrees) {
    const TrailerPlace place{cargoID, {x, 0, z}, yawDegrees};
    BuildTrailer(place);
    BuildSource(place);
}

void BuildTrailers() {
    for (const TrailerPlace& p : TrailerPlaces()) {
        BuildTrailer(p);
        BuildSource(p);
    }
    GameObject* managerObject = GameObject::Create("CargoManager");
    CargoManager* manager = managerObject->AddComponent<CargoManager>();
    manager->cancelCost = 500;
    manager->sourceTag = "Mabda";
}

}  // namespace content::driving
