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

struct TruckMaterials {
    engine::MaterialPtr body, glass, frame;
    // The template's accent light: copies are built afresh and take its colour,
    // which the garage's light picker sets.
    engine::Ref<engine::Light> accent;
};

GameObject* Box(const std::string& name, Transform* parent, const Vector3& pos, const Vector3& size,
                const engine::MaterialPtr& mat) {
    auto* go = GameObject::Create(name, parent);
    go->transform()->SetLocalPosition(pos);
    go->transform()->SetLocalScale(size);
    go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(mat);
    return go;
}

GameObject* Point(const std::string& name, Transform* parent, const Vector3& pos) {
    auto* go = GameObject::Create(name, parent);
    go->transform()->SetLocalPosition(pos);
    return go;
}

// A mount with the variant the truck wears at first.
Transform* Mount(const std::string& name, Transform* parent, const Vector3& pos, K kind, const TruckDesign& d) {
    Transform* m = Point(name, parent, pos)->transform();
    BuildPart(PartsOf(kind).at(static_cast<std::size_t>(StartingVariant(d, kind))), m);
    return m;
}

void Lamp(const std::string& name, Transform* parent, const Vector3& pos, Rovan_Light::LightType type,
          const Color& color, float intensity) {
    auto* go = Point(name, parent, pos);
    auto* light = go->AddComponent<engine::Light>();
    light->type = type == Rovan_Light::LightType::HeadLight ? engine::LightType::Spot : engine::LightType::Point;
    light->color = color;
    light->intensity = 0;
    light->range = type == Rovan_Light::LightType::HeadLight ? 60.0f : 6.0f;
    go->AddComponent<engine::LensFlare>();
    auto* rl = go->AddComponent<Rovan_Light>();
    rl->lightType = type;
    rl->defaultIntensity = intensity;
}

int CatalogueId(const TruckDesign& d) {
    const auto& all = Designs();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].key == d.key) return static_cast<int>(i);
    throw std::logic_error("truck " + d.key + " is not in the catalogue");
}

GameObject* BuildTruck(const TruckDesign& d, TruckMaterials& mats) {
    const ChassisSpec& s = d.chassis;
    auto* root = GameObject::Create(d.nameLogo);
    auto* info = root->AddComponent<CarManager1>();
    info->Price = d.price;
    info->Name = d.name;
    info->NameLogo = d.nameLogo;
    auto* code = root->AddComponent<CarCode>();
    // Replicated with its pose, motion and looks; peers copy it from the template of its catalogue id.
    auto* record = root->AddComponent<varnel::LocalOBJ>();
    record->basegobj = CatalogueId(d);
    record->sendpos = record->sendrot = record->sendrigidbody = record->isthatcar = true;
    BuildTruckChassis(root, s);
    root->AddComponent<TruckAttach>();  // the trailer hitch at "AT"
    Transform* t = root->transform();
    // The odometer beside the controller and the catalogue data, shown in the cab.
    auto* odometer = root->AddComponent<TruckOdometer>();
    auto* dashboard = Point("Dashboard", t, {-s.bodySize.x * 0.25f, s.bodyBottom + 1.4f, s.frontAxle + 0.6f});
    odometer->dashboardOdometerText = GameObject::Create("OdometerText", dashboard->transform())->AddComponent<engine::Text>();

    const float floor = s.bodyBottom;
    const float front = s.frontAxle;
    const float nose = front + 1.4f;      // front face of the cab
    const float tail = s.rearAxle - 1.6f;  // rear face of the bed
    const float half = s.bodySize.x * 0.5f;

    // Body and glass.
    code->BodyMat = mats.body;
    code->GlassMat = mats.glass;
    auto* model = Point("Model", t, {0, 0, 0})->transform();
    code->bodymat.emplace_back(
        Box("Cab", model, {0, floor + 1.3f, nose - 1.1f}, {s.bodySize.x, 2.0f, 2.2f}, mats.body)
            ->GetComponent<engine::MeshRenderer>());
    code->bodymat.emplace_back(Box("Bed", model, {0, floor + 0.5f, (nose - 2.2f + tail) * 0.5f},
                                   {s.bodySize.x, 0.5f, nose - 2.2f - tail}, mats.body)
                                   ->GetComponent<engine::MeshRenderer>());
    Box("Frame", model, {0, floor + 0.1f, (nose + tail) * 0.5f}, {1.1f, 0.3f, nose - tail}, mats.frame);
    code->glassmat.emplace_back(Box("Windshield", model, {0, floor + 1.85f, nose + 0.01f}, {s.bodySize.x - 0.3f, 0.8f, 0.04f},
                                    mats.glass)
                                    ->GetComponent<engine::MeshRenderer>());
    code->glassmat.emplace_back(Box("SideWindowL", model, {-half - 0.01f, floor + 1.8f, nose - 0.8f}, {0.04f, 0.7f, 1.0f},
                                    mats.glass)
                                    ->GetComponent<engine::MeshRenderer>());
    code->glassmat.emplace_back(Box("SideWindowR", model, {half + 0.01f, floor + 1.8f, nose - 0.8f}, {0.04f, 0.7f, 1.0f},
                                    mats.glass)
                                    ->GetComponent<engine::MeshRenderer>());

    // Lights, driven by the controller's state.
    auto* lights = Point("Lights", t, {0, 0, 0})->transform();
    const Color warm{1, 0.96f, 0.88f, 1};
    Lamp("HeadLightL", lights, {-half + 0.3f, floor + 0.55f, nose + 0.02f}, Rovan_Light::LightType::HeadLight, warm, 2.5f);
    Lamp("HeadLightR", lights, {half - 0.3f, floor + 0.55f, nose + 0.02f}, Rovan_Light::LightType::HeadLight, warm, 2.5f);
    Lamp("BrakeLightL", lights, {-half + 0.2f, floor + 0.45f, tail - 0.02f}, Rovan_Light::LightType::BrakeLight,
         Color::red(), 1.5f);
    Lamp("BrakeLightR", lights, {half - 0.2f, floor + 0.45f, tail - 0.02f}, Rovan_Light::LightType::BrakeLight,
         Color::red(), 1.5f);
    Lamp("ReverseLight", lights, {0, floor + 0.45f, tail - 0.02f}, Rovan_Light::LightType::ReverseLight, Color::white(),
         1.0f);
    // The glow under the cab, in the colour the player picks in the garage.
    auto* accent = Point(kAccentLightName, lights, {0, floor - 0.2f, nose - 1.1f})->AddComponent<engine::Light>();
    accent->type = engine::LightType::Point;
    accent->color = warm;
    accent->intensity = 0.8f;
    accent->range = 4.0f;
    if (engine::Light* shared = mats.accent.get()) accent->color = shared->color;
    else mats.accent = accent;  // the first build is the template itself
    AddCabEquipment(root, s);

    // Accessory mounts, each holding its free variant.
    auto& pos = code->_position;
    for (const char* wheelName : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"}) {
        Transform* wheel = t->FindDeep(wheelName);
        if (!wheel) throw std::logic_error(std::string("truck chassis has no ") + wheelName);
        const bool isFront = wheelName[5] == 'F';
        const float side = wheelName[6] == 'L' ? -1.0f : 1.0f;
        pos.Wheelsposition.emplace_back(Mount("TyreMount", wheel, {0, 0, 0}, K::Wheel, d));
        // The fitted tyre follows its wheel collider: suspension travel, steering, rolling.
        wheel->gameObject()->AddComponent<KRVWHEEL>()->model = pos.Wheelsposition.back();
        pos.Wheelrsposition.emplace_back(Mount("RimMount", wheel, {side * 0.04f, 0, 0}, K::Wheelr, d));
        const Vector3 outside{side * 0.17f, 0, 0};
        if (isFront) {
            pos.pichJsposition.emplace_back(Mount("NutsMount", wheel, outside, K::pichJ, d));
            pos.topyJsposition.emplace_back(Mount("HubCapMount", wheel, outside, K::topyJ, d));
        } else {
            pos.pichsposition.emplace_back(Mount("NutsMount", wheel, outside, K::pich, d));
            pos.topysposition.emplace_back(Mount("HubCapMount", wheel, outside, K::topy, d));
        }
    }
    auto* mounts = Point("Accessories", t, {0, 0, 0})->transform();
    pos.Egzozposition = Mount("ExhaustMount", mounts, {half - 0.15f, floor + 1.2f, nose - 2.35f}, K::Egzoz, d);
    pos.Farmanposition = Mount("SteeringMount", mounts, {-half + 0.65f, floor + 1.35f, nose - 0.45f}, K::Farman, d);
    pos.Barbandposition = Mount("RoofRackMount", mounts, {0, floor + 2.32f, nose - 1.1f}, K::Barband, d);
    pos.Placksposition.emplace_back(Mount("PlateMountFront", mounts, {0, floor + 0.15f, nose + 0.03f}, K::Plack, d));
    pos.Placksposition.emplace_back(Mount("PlateMountRear", mounts, {0, floor + 0.25f, tail - 0.03f}, K::Plack, d));
    pos.lightposition = Mount("RoofLampMount", mounts, {0, floor + 2.4f, nose - 0.3f}, K::light, d);
    pos.Mehposition = Mount("FogLampMount", mounts, {0, floor - 0.05f, nose + 0.05f}, K::Meh, d);
    pos.Policeposition = Mount("EscortMount", mounts, {0, floor + 2.45f, nose - 1.4f}, K::Police, d);

    // Variants and prices; the record tells peers what the truck wears at first.
    for (K kind : kAllAccessoryKinds) {
        const CarCode::KindRow& row = CarCode::Row(kind);
        for (const PartDesign& part : PartsOf(kind)) {
            (code->_model.*row.models).emplace_back(PartTemplate(part));
            (code->_price.*row.prices).push_back(part.price);
        }
        if (row.slot && static_cast<std::size_t>(*row.slot) < record->activeinds.size())
            record->activeinds[static_cast<std::size_t>(*row.slot)] = static_cast<std::uint8_t>(StartingVariant(d, kind));
    }

    // Preview cameras, switched on while their kind is customised.
    auto* cams = Point("PreviewCameras", t, {0, 0, 0})->transform();
    auto camera = [&](engine::Ref<GameObject> CarCode::*field, const std::string& name, const Vector3& at,
                      const Vector3& lookAt) {
        auto* go = Point(name, cams, at);
        go->transform()->LookAt(go->transform()->position() + (lookAt - at));
        go->AddComponent<engine::Camera>()->fieldOfView = 45;
        go->SetActive(false);
        code->*field = go;
    };
    const float rear = s.rearAxle;
    camera(&CarCode::WheelCamera, "WheelCamera", {-half - 2.5f, 1.0f, front + 1.5f}, {-half, 0.5f, front});
    camera(&CarCode::WheelrCamera, "WheelrCamera", {-half - 2.0f, 0.8f, front}, {-half, 0.5f, front});
    camera(&CarCode::pichCamera, "pichCamera", {-half - 1.6f, 0.7f, rear}, {-half, 0.5f, rear});
    camera(&CarCode::pichJCamera, "pichJCamera", {-half - 1.6f, 0.7f, front}, {-half, 0.5f, front});
    camera(&CarCode::topyCamera, "topyCamera", {-half - 1.8f, 0.9f, rear - 0.8f}, {-half, 0.5f, rear});
    camera(&CarCode::topyJCamera, "topyJCamera", {-half - 1.8f, 0.9f, front + 0.8f}, {-half, 0.5f, front});
    camera(&CarCode::EgzozCamera, "EgzozCamera", {half + 3.0f, floor + 2.0f, nose - 1.0f}, {half, floor + 1.5f, nose - 2.35f});
    camera(&CarCode::FarmanCamera, "FarmanCamera", {-half + 0.65f, floor + 1.7f, nose - 1.3f},
           {-half + 0.65f, floor + 1.35f, nose - 0.45f});
    camera(&CarCode::BarbandCamera, "BarbandCamera", {0, floor + 5.0f, nose + 3.0f}, {0, floor + 2.3f, nose - 1.1f});
    camera(&CarCode::PlackCamera, "PlackCamera", {0, floor + 0.6f, nose + 3.0f}, {0, floor + 0.15f, nose});
    camera(&CarCode::lightCamera, "lightCamera", {0, floor + 4.0f, nose + 4.0f}, {0, floor + 2.4f, nose - 0.3f});
    camera(&CarCode::MehCamera, "MehCamera", {0, floor + 0.5f, nose + 3.5f}, {0, floor, nose});
    camera(&CarCode::PoliceCamera, "PoliceCamera", {2.5f, floor + 5.5f, nose + 2.0f}, {0, floor + 2.45f, nose - 1.4f});
    camera(&CarCode::BodyCamera, "BodyCamera", {half + 6.0f, floor + 3.0f, nose + 5.0f}, {0, floor + 1.0f, 0});

    // The truck's icon on the minimap, high above it under the minimap camera.
    GameObject* icon = Point("MinimapIcon", t, {0, 110, 0});
    icon->AddComponent<StayInside1>()->MiniMapSize = 40;

    // Load mounts of the pick-up job, on the bed.
    code->Bar.emplace_back(Point("LoadPointFront", t, {0, floor + 0.8f, nose - 3.0f})->transform());
    code->Bar.emplace_back(Point("LoadPointRear", t, {0, floor + 0.8f, tail + 1.2f})->transform());
    return root;
}

}  // namespace

const std::vector<Color>& BodyColours() {
    static const std::vector<Color> colours = {
        Color(0.95f, 0.95f, 0.93f, 1), Color(0.7f, 0.06f, 0.06f, 1), Color(0.08f, 0.2f, 0.55f, 1),
        Color(0.1f, 0.4f, 0.15f, 1),   Color(0.95f, 0.75f, 0.1f, 1), Color(0.95f, 0.45f, 0.05f, 1),
        Color(0.08f, 0.08f, 0.09f, 1), Color(0.6f, 0.62f, 0.65f, 1),
    };
    return colours;
}

const std::vector<Color>& GlassColours() {
    static const std::vector<Color> colours = {Color(0.5f, 0.65f, 0.72f, 0.5f), Color(0.15f, 0.15f, 0.17f, 0.7f),
                                               Color(0.2f, 0.35f, 0.7f, 0.55f), Color(0.2f, 0.55f, 0.3f, 0.55f),
                                               Color(0.55f, 0.4f, 0.2f, 0.6f)};
    return colours;
}

const std::vector<Color>& LightColours() {
    static const std::vector<Color> colours = {Color(1, 0.96f, 0.88f, 1), Color(0.85f, 0.92f, 1, 1),
                                               Color(1, 0.62f, 0.1f, 1), Color(0.2f, 0.4f, 1, 1), Color(1, 0.1f, 0.1f, 1)};
    return colours;
}

int StartingVariant(const TruckDesign& d, AccessoryKind kind) {
    for (const auto& [k, variant] : d.ownedParts)
        if (k == kind) return variant;
    return 0;
}

const std::vector<TruckDesign>& Designs() {
    static const std::vector<TruckDesign> designs = {Sorna(), Karvan(), Alborz()};
    return designs;
}

GameObject* TruckTemplate(int id) {
    const TruckDesign& d = Designs().at(static_cast<std::size_t>(id));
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
    list.vehicles.clear();
    for (int id = 0; id < static_cast<int>(Designs().size()); ++id) list.vehicles.emplace_back(TruckTemplate(id));
}

}  // namespace content::trucks
