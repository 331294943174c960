/*
 * Turns plain design records into complete truck templates and hands them to the garage list.
 * TruckTemplate registers a builder with the world; when it runs, BuildTruck creates the root and
 * chassis, derives an Outline from the axles, and lets each later step hang its objects at
 * positions measured from that outline. CarCode on the root is the shared meeting point: the steps
 * fill its materials, renderers, mounts, variants, prices and cameras. The root must come first,
 * because later steps fetch its components and look up its wheels by name. The position of a
 * design in Designs() is the truck's id throughout.
 */
#include "content/trucks/Catalogue.h"

#include <memory>
#include <stdexcept>

#include "content/trucks/CabEquipment.h"
#include "content/trucks/Parts.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/vehicle/Rovan_Light.h"
#include "game/cargo/TruckAttach.h"
#include "game/garage/CarCode.h"
#include "game/truck/KRVWHEEL.h"
#include "game/truck/StayInside1.h"
#include "game/garage/CarManager1.h"
#include "game/garage/vehicleList.h"
#include "game/net/LocalOBJ.h"
#include "game/truck/TruckOdometer.h"
#include "engine/ui/Text.h"

namespace content::trucks {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using K = AccessoryKind;

// Price -1 marks the truck as available without coins, and its first place in Designs() gives it
// id 0. The axles set the visible length: the nose is at 2.6 + 1.4 = 4.0 and the tail at -2.2 -
// 1.6 = -3.8, so the hitch at -3.9 sits just behind the bed. When an axle moves, check hitchZ as
// well, since it is a separate figure.
TruckDesign Sorna() {
    TruckDesign d{"sorna", "سورنا ۴۴۰", "Sorna440", -1, TruckDefaults(), Color(0.93f, 0.93f, 0.9f, 1),
                  Color(0.55f, 0.7f, 0.75f, 0.45f), {}};
    d.chassis.mass = 4200;
    d.chassis.bodySize = {2.4f, 2.1f, 7.4f};
    d.chassis.frontAxle = 2.6f;
    d.chassis.rearAxle = -2.2f;
    d.chassis.hitchZ = -3.9f;
    d.chassis.maxSpeed = 105;
    d.chassis.maxEngineTorque = 2000;
    // The starter comes with its stock tyres, gold plates and a single stack.
    d.ownedParts = {{K::Wheel, 0}, {K::Plack, 1}, {K::Egzoz, 1}};
    return d;
}

// Keeps the body size, axles and hitch of TruckDefaults and changes only mass, speed, torque and
// brakes.
TruckDesign Karvan() {
    TruckDesign d{"karvan", "کاروان ۶۰۰", "Karvan600", 4000, TruckDefaults(), Color(0.62f, 0.08f, 0.08f, 1),
                  Color(0.4f, 0.5f, 0.55f, 0.5f), {}};
    d.chassis.mass = 5200;
    d.chassis.maxSpeed = 110;
    d.chassis.maxEngineTorque = 2600;
    d.chassis.brakeTorque = 10000;
    d.ownedParts = {{K::Wheelr, 1}};  // alloy rims come with it
    return d;
}

// Owns no parts from the start, so StartingVariant answers 0 for every kind. The longer wheelbase
// puts the nose at 4.4 and the tail at -4.3, with the hitch at -4.5 behind it.
TruckDesign Alborz() {
    TruckDesign d{"alborz", "البرز ۸۰۰", "Alborz800", 120000, TruckDefaults(), Color(0.08f, 0.16f, 0.38f, 1),
                  Color(0.2f, 0.25f, 0.3f, 0.6f), {}};
    d.chassis.mass = 6100;
    d.chassis.bodySize = {2.55f, 2.4f, 8.6f};
    d.chassis.frontAxle = 3.0f;
    d.chassis.rearAxle = -2.7f;
    d.chassis.hitchZ = -4.5f;
    d.chassis.wheelRadius = 0.55f;
    d.chassis.maxSpeed = 120;
    d.chassis.maxEngineTorque = 3300;
    d.chassis.brakeTorque = 11000;
    return d;
}

// One set per truck design, held by the builder in TruckTemplate, so every build of that design
// shares the same material objects.
struct TruckMaterials {
    engine::MaterialPtr body, glass, frame;
    // The template's accent light: copies are built afresh and take its colour,
    // which the garage's light picker sets.
    engine::Ref<engine::Light> accent;
};

// The size becomes the object's local scale, so anything parented to a box would be stretched with
// it. Mounts and lamps therefore hang on Point objects, which leave the scale alone. The material
// is set as shared, so a later colour change on it reaches all boxes using it.
GameObject* Box(const std::string& name, Transform* parent, const Vector3& pos, const Vector3& size,
                const engine::MaterialPtr& mat) {
    auto* go = GameObject::Create(name, parent);
    go->transform()->SetLocalPosition(pos);
    go->transform()->SetLocalScale(size);
    go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(mat);
    return go;
}

// An empty, unscaled object at a local position, used for groups, mounts, lamps and cameras.
GameObject* Point(const std::string& name, Transform* parent, const Vector3& pos) {
    auto* go = GameObject::Create(name, parent);
    go->transform()->SetLocalPosition(pos);
    return go;
}

// A mount with the variant the truck wears at first.
Transform* Mount(const std::string& name, Transform* parent, const Vector3& pos, K kind, const TruckDesign& d) {
    // The part is built directly under the mount as the truck's own object. A starting variant
    // that the kind does not have makes at() throw std::out_of_range, so an entry in ownedParts
    // must be a valid index into PartsOf(kind).
    Transform* m = Point(name, parent, pos)->transform();
    BuildPart(PartsOf(kind).at(static_cast<std::size_t>(StartingVariant(d, kind))), m);
    return m;
}

// Headlights become spot lights with a range of 60; the other types become point lights with a
// range of 6.
void Lamp(const std::string& name, Transform* parent, const Vector3& pos, Rovan_Light::LightType type,
          const Color& color, float intensity) {
    auto* go = Point(name, parent, pos);
    auto* light = go->AddComponent<engine::Light>();
    light->type = type == Rovan_Light::LightType::HeadLight ? engine::LightType::Spot : engine::LightType::Point;
    light->color = color;
    // The lamp starts dark. The brightness it has when lit goes to Rovan_Light as
    // defaultIntensity, so setting the light's own intensity here would show it lit before any
    // control asks for it.
    light->intensity = 0;
    light->range = type == Rovan_Light::LightType::HeadLight ? 60.0f : 6.0f;
    go->AddComponent<engine::LensFlare>();
    auto* rl = go->AddComponent<Rovan_Light>();
    rl->lightType = type;
    rl->defaultIntensity = intensity;
}

// Finds the id by key, so keys must be unique: with a duplicate the first design would win and the
// second truck would be replicated under the wrong id. A design outside Designs() throws instead
// of sending peers a false id.
int CatalogueId(const TruckDesign& d) {
    const auto& all = Designs();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].key == d.key) return static_cast<int>(i);
    throw std::logic_error("truck " + d.key + " is not in the catalogue");
}

// The truck's outline, from its chassis: the floor of the body, the cab's
// front face and the bed's rear face along its length, and its half width.
struct Outline {
    // OutlineOf fills these fields by position, so their order here and in its return statement
    // must stay the same.
    float floor;  // height of the body's underside
    float front;  // the front axle
    float rear;   // the rear axle
    float nose;   // front face of the cab
    float tail;   // rear face of the bed
    float width;
    float half;
};

// The overhangs that turn axle positions into the ends of the visible body. They apply to all
// trucks, so a change moves lamps, mounts and cameras along with the boxes.
constexpr float kCabAheadOfFrontAxle = 1.4f;
constexpr float kBedBehindRearAxle = 1.6f;

// Length comes from the axles and not from bodySize.z; only the width is taken from bodySize. With
// axles at 2.6 and -2.2 and a width of 2.4 the result is nose 4.0, tail -3.8 and half 1.2.
Outline OutlineOf(const ChassisSpec& s) {
    return {s.bodyBottom,
            s.frontAxle,
            s.rearAxle,
            s.frontAxle + kCabAheadOfFrontAxle,
            s.rearAxle - kBedBehindRearAxle,
            s.bodySize.x,
            s.bodySize.x * 0.5f};
}

// The root with its catalogue data, its rig, its replication record, its
// chassis, its hitch and its odometer.
GameObject* BuildTruckRoot(const TruckDesign& d) {
    const ChassisSpec& s = d.chassis;
    auto* root = GameObject::Create(d.nameLogo);
    auto* info = root->AddComponent<CarManager1>();
    info->Price = d.price;
    info->Name = d.name;
    info->NameLogo = d.nameLogo;
    root->AddComponent<CarCode>();
    // Replicated with its pose, motion and looks; peers copy it from the template of its catalogue id.
    auto* record = root->AddComponent<varnel::LocalOBJ>();
    // The id is the index in Designs(), so peers must share the same catalogue order to build the
    // same truck.
    record->basegobj = CatalogueId(d);
    record->sendpos = record->sendrot = record->sendrigidbody = record->isthatcar = true;
    // Creates the wheel objects that BuildAccessoryMounts later finds by name, and the "AT" point
    // for the hitch below.
    BuildTruckChassis(root, s);
    root->AddComponent<TruckAttach>();  // the trailer hitch at "AT"
    // The odometer beside the controller and the catalogue data, shown in the cab.
    auto* odometer = root->AddComponent<TruckOdometer>();
    // A quarter of the width left of the centre, which is the driver's side: the steering mount is
    // also at negative x.
    auto* dashboard = Point("Dashboard", root->transform(), {-s.bodySize.x * 0.25f, s.bodyBottom + 1.4f, s.frontAxle + 0.6f});
    odometer->dashboardOdometerText = GameObject::Create("OdometerText", dashboard->transform())->AddComponent<engine::Text>();
    return root;
}

// Body and glass: the cab and the bed in the body material, the frame, the
// windscreen and the side windows in the glass material.
void BuildBodyAndGlass(CarCode& code, Transform* t, const Outline& o, const TruckMaterials& mats) {
    // CarCode gets both the shared materials and, through the two helpers below, the renderers
    // that wear them. The frame is in neither list, so it stays out of body and glass
    // customisation.
    code.BodyMat = mats.body;
    code.GlassMat = mats.glass;
    auto* model = Point("Model", t, {0, 0, 0})->transform();
    auto body = [&](const char* name, const Vector3& pos, const Vector3& size) {
        code.bodymat.emplace_back(Box(name, model, pos, size, mats.body)->GetComponent<engine::MeshRenderer>());
    };
    auto glass = [&](const char* name, const Vector3& pos, const Vector3& size) {
        code.glassmat.emplace_back(Box(name, model, pos, size, mats.glass)->GetComponent<engine::MeshRenderer>());
    };
    constexpr float kCabLength = 2.2f;
    body("Cab", {0, o.floor + 1.3f, o.nose - kCabLength * 0.5f}, {o.width, 2.0f, kCabLength});
    // The bed fills what the cab leaves. With nose 4.0 and tail -3.8 the cab ends at 1.8, so the
    // bed is 5.6 long and centred on -1.0. Its top is at floor + 0.75, which the load mounts rely
    // on.
    body("Bed", {0, o.floor + 0.5f, (o.nose - kCabLength + o.tail) * 0.5f}, {o.width, 0.5f, o.nose - kCabLength - o.tail});
    Box("Frame", model, {0, o.floor + 0.1f, (o.nose + o.tail) * 0.5f}, {1.1f, 0.3f, o.nose - o.tail}, mats.frame);
    // The panes are 0.04 thick and shifted 0.01 outwards, so their outer face stands 0.03 proud of
    // the cab. Flush with the cab, the two surfaces would flicker against each other.
    glass("Windshield", {0, o.floor + 1.85f, o.nose + 0.01f}, {o.width - 0.3f, 0.8f, 0.04f});
    glass("SideWindowL", {-o.half - 0.01f, o.floor + 1.8f, o.nose - 0.8f}, {0.04f, 0.7f, 1.0f});
    glass("SideWindowR", {o.half + 0.01f, o.floor + 1.8f, o.nose - 0.8f}, {0.04f, 0.7f, 1.0f});
}

// Lights, driven by the controller's state, and the accent glow under the
// cab that the garage's light picker colours.
void BuildLights(Transform* t, const Outline& o, TruckMaterials& mats) {
    using T = Rovan_Light::LightType;
    constexpr float kHeadLightIntensity = 2.5f;
    constexpr float kBrakeLightIntensity = 1.5f;
    constexpr float kReverseLightIntensity = 1.0f;
    constexpr float kAccentIntensity = 0.8f;
    constexpr float kAccentRange = 4.0f;
    auto* lights = Point("Lights", t, {0, 0, 0})->transform();
    const Color warm{1, 0.96f, 0.88f, 1};
    Lamp("HeadLightL", lights, {-o.half + 0.3f, o.floor + 0.55f, o.nose + 0.02f}, T::HeadLight, warm, kHeadLightIntensity);
    Lamp("HeadLightR", lights, {o.half - 0.3f, o.floor + 0.55f, o.nose + 0.02f}, T::HeadLight, warm, kHeadLightIntensity);
    Lamp("BrakeLightL", lights, {-o.half + 0.2f, o.floor + 0.45f, o.tail - 0.02f}, T::BrakeLight, Color::red(),
         kBrakeLightIntensity);
    Lamp("BrakeLightR", lights, {o.half - 0.2f, o.floor + 0.45f, o.tail - 0.02f}, T::BrakeLight, Color::red(),
         kBrakeLightIntensity);
    Lamp("ReverseLight", lights, {0, o.floor + 0.45f, o.tail - 0.02f}, T::ReverseLight, Color::white(),
         kReverseLightIntensity);
    // The glow under the cab, in the colour the player picks in the garage.
    auto* accent = Point(kAccentLightName, lights, {0, o.floor - 0.2f, o.nose - 1.1f})->AddComponent<engine::Light>();
    accent->type = engine::LightType::Point;
    accent->color = warm;
    accent->intensity = kAccentIntensity;
    accent->range = kAccentRange;
    // The first build stores its own light in mats.accent. Later builds copy the colour that light
    // has at that moment, so a colour picked on the template carries over to trucks built
    // afterwards, but not to those already standing.
    if (engine::Light* shared = mats.accent.get()) accent->color = shared->color;
    else mats.accent = accent;  // the first build is the template itself
}

// Accessory mounts, each holding the variant the truck wears at first: on
// every wheel its tyre, rim, nuts and hub cap, and on the body the single mounts.
void BuildAccessoryMounts(CarCode& code, Transform* t, const Outline& o, const TruckDesign& d) {
    auto& pos = code._position;
    // The order fixes the indices in the rig's lists: tyres and rims run front left, front right,
    // rear left, rear right. The front and rear nut and hub cap lists each hold left, then right.
    for (const char* wheelName : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"}) {
        Transform* wheel = t->FindDeep(wheelName);
        // The names must match those BuildTruckChassis gives its wheels; a missing one stops the
        // build here, before the null pointer is used.
        if (!wheel) throw std::logic_error(std::string("truck chassis has no ") + wheelName);
        // Characters 5 and 6 of the name carry the axle and the side: "WheelRL" has 'R' at 5 and
        // 'L' at 6, so it is a rear wheel with side -1. New wheel names must keep this layout.
        const bool isFront = wheelName[5] == 'F';
        const float side = wheelName[6] == 'L' ? -1.0f : 1.0f;
        pos.Wheelsposition.emplace_back(Mount("TyreMount", wheel, {0, 0, 0}, K::Wheel, d));
        // The fitted tyre follows its wheel collider: suspension travel, steering, rolling.
        wheel->gameObject()->AddComponent<KRVWHEEL>()->model = pos.Wheelsposition.back();
        pos.Wheelrsposition.emplace_back(Mount("RimMount", wheel, {side * 0.04f, 0, 0}, K::Wheelr, d));
        // Outwards means negative x on the left and positive x on the right, so nuts and hub caps
        // face away from the truck on both sides.
        const Vector3 outside{side * 0.17f, 0, 0};
        // The kinds ending in J belong to the front axle and the others to the rear; each has its
        // own variants, prices and mount list.
        if (isFront) {
            pos.pichJsposition.emplace_back(Mount("NutsMount", wheel, outside, K::pichJ, d));
            pos.topyJsposition.emplace_back(Mount("HubCapMount", wheel, outside, K::topyJ, d));
        } else {
            pos.pichsposition.emplace_back(Mount("NutsMount", wheel, outside, K::pich, d));
            pos.topysposition.emplace_back(Mount("HubCapMount", wheel, outside, K::topy, d));
        }
    }
    auto* mounts = Point("Accessories", t, {0, 0, 0})->transform();
    const float floor = o.floor, nose = o.nose, half = o.half;
    // The offsets follow the cab box, which is 2.2 long with its roof at floor + 2.3. The exhaust
    // at nose - 2.35 stands 0.15 behind the cab and the roof rack at floor + 2.32 just above it.
    // Changing the cab's size means moving these mounts and the preview cameras too.
    pos.Egzozposition = Mount("ExhaustMount", mounts, {half - 0.15f, floor + 1.2f, nose - 2.35f}, K::Egzoz, d);
    pos.Farmanposition = Mount("SteeringMount", mounts, {-half + 0.65f, floor + 1.35f, nose - 0.45f}, K::Farman, d);
    pos.Barbandposition = Mount("RoofRackMount", mounts, {0, floor + 2.32f, nose - 1.1f}, K::Barband, d);
    pos.Placksposition.emplace_back(Mount("PlateMountFront", mounts, {0, floor + 0.15f, nose + 0.03f}, K::Plack, d));
    pos.Placksposition.emplace_back(Mount("PlateMountRear", mounts, {0, floor + 0.25f, o.tail - 0.03f}, K::Plack, d));
    pos.lightposition = Mount("RoofLampMount", mounts, {0, floor + 2.4f, nose - 0.3f}, K::light, d);
    pos.Mehposition = Mount("FogLampMount", mounts, {0, floor - 0.05f, nose + 0.05f}, K::Meh, d);
    pos.Policeposition = Mount("EscortMount", mounts, {0, floor + 2.45f, nose - 1.4f}, K::Police, d);
}

// Variants and prices of every kind; the record tells peers what the truck wears at first.
void FillVariants(CarCode& code, varnel::LocalOBJ& record, const TruckDesign& d) {
    // Models and prices are appended in step, so one variant index addresses both lists. The row
    // supplies pointers to the matching members of CarCode, which lets a single loop serve all
    // kinds.
    for (K kind : kAllAccessoryKinds) {
        const CarCode::KindRow& row = CarCode::Row(kind);
        for (const PartDesign& part : PartsOf(kind)) {
            (code._model.*row.models).emplace_back(PartTemplate(part));
            (code._price.*row.prices).push_back(part.price);
        }
        // A kind without a slot is not replicated, and a slot beyond the array is skipped instead
        // of written out of bounds. The variant is stored in one byte, so it must stay below 256.
        if (row.slot && static_cast<std::size_t>(*row.slot) < record.activeinds.size())
            record.activeinds[static_cast<std::size_t>(*row.slot)] = static_cast<std::uint8_t>(StartingVariant(d, kind));
    }
}

// Preview cameras, switched on while their kind is customised: each at a
// place beside the truck, looking at the part it shows.
void BuildPreviewCameras(CarCode& code, Transform* t, const Outline& o) {
    constexpr float kPreviewFieldOfView = 45;
    // Both points are in the truck's local space; field says which CarCode reference receives the
    // camera object.
    struct PreviewCamera {
        engine::Ref<GameObject> CarCode::*field;
        const char* name;
        Vector3 at, lookAt;
    };
    const float floor = o.floor, front = o.front, rear = o.rear, nose = o.nose, half = o.half;
    const PreviewCamera cameras[] = {
        {&CarCode::WheelCamera, "WheelCamera", {-half - 2.5f, 1.0f, front + 1.5f}, {-half, 0.5f, front}},
        {&CarCode::WheelrCamera, "WheelrCamera", {-half - 2.0f, 0.8f, front}, {-half, 0.5f, front}},
        {&CarCode::pichCamera, "pichCamera", {-half - 1.6f, 0.7f, rear}, {-half, 0.5f, rear}},
        {&CarCode::pichJCamera, "pichJCamera", {-half - 1.6f, 0.7f, front}, {-half, 0.5f, front}},
        {&CarCode::topyCamera, "topyCamera", {-half - 1.8f, 0.9f, rear - 0.8f}, {-half, 0.5f, rear}},
        {&CarCode::topyJCamera, "topyJCamera", {-half - 1.8f, 0.9f, front + 0.8f}, {-half, 0.5f, front}},
        {&CarCode::EgzozCamera, "EgzozCamera", {half + 3.0f, floor + 2.0f, nose - 1.0f}, {half, floor + 1.5f, nose - 2.35f}},
        {&CarCode::FarmanCamera, "FarmanCamera", {-half + 0.65f, floor + 1.7f, nose - 1.3f},
         {-half + 0.65f, floor + 1.35f, nose - 0.45f}},
        {&CarCode::BarbandCamera, "BarbandCamera", {0, floor + 5.0f, nose + 3.0f}, {0, floor + 2.3f, nose - 1.1f}},
        {&CarCode::PlackCamera, "PlackCamera", {0, floor + 0.6f, nose + 3.0f}, {0, floor + 0.15f, nose}},
        {&CarCode::lightCamera, "lightCamera", {0, floor + 4.0f, nose + 4.0f}, {0, floor + 2.4f, nose - 0.3f}},
        {&CarCode::MehCamera, "MehCamera", {0, floor + 0.5f, nose + 3.5f}, {0, floor, nose}},
        {&CarCode::PoliceCamera, "PoliceCamera", {2.5f, floor + 5.5f, nose + 2.0f}, {0, floor + 2.45f, nose - 1.4f}},
        {&CarCode::BodyCamera, "BodyCamera", {half + 6.0f, floor + 3.0f, nose + 5.0f}, {0, floor + 1.0f, 0}},
    };
    auto* cams = Point("PreviewCameras", t, {0, 0, 0})->transform();
    for (const PreviewCamera& c : cameras) {
        auto* go = Point(c.name, cams, c.at);
        // LookAt takes a world position, so the local offset between the two points is added to
        // the camera's world position. For the wheel camera that offset is (2.5, -0.5, -1.5) on
        // every truck. This aims correctly only while the root is unrotated, as it is during the
        // build.
        go->transform()->LookAt(go->transform()->position() + (c.lookAt - c.at));
        go->AddComponent<engine::Camera>()->fieldOfView = kPreviewFieldOfView;
        go->SetActive(false);
        code.*c.field = go;
    }
}

// The truck's icon on the minimap, high above it under the minimap camera.
void BuildMinimapIcon(Transform* t) {
    constexpr float kIconHeight = 110;
    constexpr float kMinimapSize = 40;
    // A child of the truck, so it travels with it.
    GameObject* icon = Point("MinimapIcon", t, {0, kIconHeight, 0});
    icon->AddComponent<StayInside1>()->MiniMapSize = kMinimapSize;
}

// Load mounts of the pick-up job, on the bed.
void BuildLoadMounts(CarCode& code, Transform* t, const Outline& o) {
    // Just above the bed's top at floor + 0.75. The front point is 0.8 behind the cab and the rear
    // one 1.2 ahead of the tail; with nose 4.0 and tail -3.8 they are at 1.0 and -2.6.
    code.Bar.emplace_back(Point("LoadPointFront", t, {0, o.floor + 0.8f, o.nose - 3.0f})->transform());
    code.Bar.emplace_back(Point("LoadPointRear", t, {0, o.floor + 0.8f, o.tail + 1.2f})->transform());
}

GameObject* BuildTruck(const TruckDesign& d, TruckMaterials& mats) {
    GameObject* root = BuildTruckRoot(d);
    Transform* t = root->transform();
    // BuildTruckRoot has added both CarCode and LocalOBJ, so they are dereferenced here and below
    // without a check.
    CarCode& code = *root->GetComponent<CarCode>();
    const Outline o = OutlineOf(d.chassis);
    BuildBodyAndGlass(code, t, o, mats);
    BuildLights(t, o, mats);
    AddCabEquipment(root, d.chassis);
    BuildAccessoryMounts(code, t, o, d);
    FillVariants(code, *root->GetComponent<varnel::LocalOBJ>(), d);
    BuildPreviewCameras(code, t, o);
    BuildMinimapIcon(t);
    BuildLoadMounts(code, t, o);
    return root;
}

}  // namespace

// The garage stores an index into this list, so new colours belong at the end; reordering would
// repaint trucks with saved choices.
const std::vector<Color>& BodyColours() {
    static const std::vector<Color> colours = {
        Color(0.95f, 0.95f, 0.93f, 1), Color(0.7f, 0.06f, 0.06f, 1), Color(0.08f, 0.2f, 0.55f, 1),
        Color(0.1f, 0.4f, 0.15f, 1),   Color(0.95f, 0.75f, 0.1f, 1), Color(0.95f, 0.45f, 0.05f, 1),
        Color(0.08f, 0.08f, 0.09f, 1), Color(0.6f, 0.62f, 0.65f, 1),
    };
    return colours;
}

// Alpha is the tint's opacity, from 0.5 to 0.7. Stored indices make the order matter here too.
const std::vector<Color>& GlassColours() {
    static const std::vector<Color> colours = {Color(0.5f, 0.65f, 0.72f, 0.5f), Color(0.15f, 0.15f, 0.17f, 0.7f),
                                               Color(0.2f, 0.35f, 0.7f, 0.55f), Color(0.2f, 0.55f, 0.3f, 0.55f),
                                               Color(0.55f, 0.4f, 0.2f, 0.6f)};
    return colours;
}

// Index 0 equals the warm white that BuildLights gives a new accent light, so the default choice
// matches an untouched truck. Keep the two in step.
const std::vector<Color>& LightColours() {
    static const std::vector<Color> colours = {Color(1, 0.96f, 0.88f, 1), Color(0.85f, 0.92f, 1, 1),
                                               Color(1, 0.62f, 0.1f, 1), Color(0.2f, 0.4f, 1, 1), Color(1, 0.1f, 0.1f, 1)};
    return colours;
}

// The search stops at the first match, so the order within ownedParts decides when a kind appears
// twice. Karvan gives 1 for Wheelr and 0 for Wheel, which it does not list.
int StartingVariant(const TruckDesign& d, AccessoryKind kind) {
    for (const auto& [k, variant] : d.ownedParts)
        if (k == kind) return variant;
    return 0;
}

// Built on the first call and kept for the whole run, so references into it stay valid. Inserting
// a truck in the middle shifts the ids of those after it.
const std::vector<TruckDesign>& Designs() {
    static const std::vector<TruckDesign> designs = {Sorna(), Karvan(), Alborz()};
    return designs;
}

GameObject* TruckTemplate(int id) {
    // A negative id becomes a huge unsigned number in the cast, so at() throws for it just as for
    // an id past the end.
    const TruckDesign& d = Designs().at(static_cast<std::size_t>(id));
    // The builder keeps its own copy of the design and an initially empty material pointer. It is
    // mutable because its first run fills that pointer; later runs find it set and reuse the same
    // materials.
    return engine::World::Get().Template("truck/" + d.key, [d, mats = std::shared_ptr<TruckMaterials>()]() mutable {
        // The materials are the template's shared assets: made with the template, kept for its copies.
        if (!mats) {
            mats = std::make_shared<TruckMaterials>();
            mats->body = std::make_shared<engine::Material>(d.nameLogo + "_Body");
            mats->body->color = d.body;
            mats->glass = std::make_shared<engine::Material>(d.nameLogo + "_Glass");
            mats->glass->color = d.glass;
            mats->frame = std::make_shared<engine::Material>(d.nameLogo + "_Frame");
            mats->frame->color = Color(0.1f, 0.1f, 0.11f, 1);
        }
        return BuildTruck(d, *mats);
    });
}

void FillCatalogue(vehicleList& list) {
    // Clearing first keeps a second call from doubling the list, and keeps each vehicle's index
    // equal to its id.
    list.vehicles.clear();
    for (int id = 0; id < static_cast<int>(Designs().size()); ++id) list.vehicles.emplace_back(TruckTemplate(id));
}

}  // namespace content::trucks
