// The trailers' lamps: each trailer of the yard carries one of the two
// trailer-light components. Most have lamps of their own (lights and emissive
// lenses, typed by their names) that follow the hitched truck; one carries
// the vehicle package's lamps, taken over by the light sync and its HUD button.

#include <memory>
#include <string>

#include "content/driving/TrailerLamps.h"
#include "content/ui/Widgets.h"
#include "engine/Engine.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_Light.h"
#include "game/truck/Rovan_TrailerLightController.h"
#include "game/truck/Rovan_TrailerLightSync.h"

namespace content::driving {

using namespace engine;

namespace {

// The trailer that carries the package's lamps; the others have their own.
constexpr int kPackageLampTrailer = 2;

// Rear of the yard trailers (body 12 m long on its centre, its floor 1.1 m up).
constexpr float kRear = -6.02f;
constexpr float kLampY = 1.4f;
constexpr float kHalf = 1.15f;

GameObject* Point(const std::string& name, Transform* parent, const Vector3& pos) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform()->SetLocalPosition(pos);
    return go;
}

// An emissive lens material: dark until a lamp lights it.
MaterialPtr Lens(const std::string& name, const Color& c) {
    auto m = std::make_shared<Material>(name);
    m->color = c;
    m->SetColor("_EmissionColor", Color(0, 0, 0, 1));
    return m;
}

struct Lenses {
    MaterialPtr red, amber, white;
};

const Lenses& SharedLenses() {
    static Lenses lenses{Lens("TrailerLensRed", Color(0.6f, 0.05f, 0.05f, 1)),
                         Lens("TrailerLensAmber", Color(0.8f, 0.45f, 0.05f, 1)),
                         Lens("TrailerLensWhite", Color(0.9f, 0.9f, 0.9f, 1))};
    return lenses;
}

// A lamp with a light and a lens on one object.
void OwnLamp(const std::string& name, Transform* parent, const Vector3& pos, const MaterialPtr& lens) {
    GameObject* go = Point(name, parent, pos);
    go->transform()->SetLocalScale({0.25f, 0.12f, 0.04f});
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(lens);
    Light* l = go->AddComponent<Light>();
    l->type = LightType::Point;
    l->range = 4.0f;
    l->intensity = 1.0f;
    l->SetEnabled(false);
}

void FitOwnLamps(GameObject* trailer) {
    const Lenses& lens = SharedLenses();
    Transform* lamps = Point("Lamps", trailer->transform(), {0, 0, 0})->transform();
    OwnLamp("TailLightL", lamps, {-kHalf, kLampY, kRear}, lens.red);
    OwnLamp("TailLightR", lamps, {kHalf, kLampY, kRear}, lens.red);
    OwnLamp("BrakeLightL", lamps, {-kHalf + 0.3f, kLampY, kRear}, lens.red);
    OwnLamp("BrakeLightR", lamps, {kHalf - 0.3f, kLampY, kRear}, lens.red);
    OwnLamp("ReverseLight", lamps, {0, kLampY - 0.2f, kRear}, lens.white);
    // The indicators' own names do not say the side; their housings do.
    Transform* left = Point("LeftSignal", lamps, {-kHalf, kLampY + 0.25f, kRear})->transform();
    OwnLamp("Indicator_L", left, {0, 0, 0}, lens.amber);
    Transform* right = Point("RightSignal", lamps, {kHalf, kLampY + 0.25f, kRear})->transform();
    OwnLamp("Indicator_R", right, {0, 0, 0}, lens.amber);
    trailer->AddComponent<Rovan_TrailerLightController>();
}

void PackageLamp(const std::string& name, Transform* parent, const Vector3& pos, Rovan_Light::LightType type,
                 const Color& color, float intensity) {
    GameObject* go = Point(name, parent, pos);
    Light* l = go->AddComponent<Light>();
    l->type = LightType::Point;
    l->color = color;
    l->range = 4.0f;
    l->intensity = 0;
    auto* p = go->AddComponent<Rovan_Light>();
    p->lightType = type;
    p->defaultIntensity = intensity;
}

void FitPackageLamps(GameObject* trailer) {
    using T = Rovan_Light::LightType;
    const Color red = Color::red(), amber(1, 0.5f, 0.05f, 1), white = Color::white();
    Transform* lamps = Point("PackageLamps", trailer->transform(), {0, 0, 0})->transform();
    PackageLamp("ParkLampL", lamps, {-kHalf, kLampY, kRear}, T::ParkLight, red, 0.8f);
    PackageLamp("ParkLampR", lamps, {kHalf, kLampY, kRear}, T::ParkLight, red, 0.8f);
    PackageLamp("BrakeLampL", lamps, {-kHalf + 0.3f, kLampY, kRear}, T::BrakeLight, red, 1.5f);
    PackageLamp("BrakeLampR", lamps, {kHalf - 0.3f, kLampY, kRear}, T::BrakeLight, red, 1.5f);
    PackageLamp("ReverseLamp", lamps, {0, kLampY - 0.2f, kRear}, T::ReverseLight, white, 1.0f);
    PackageLamp("IndicatorLampL", lamps, {-kHalf, kLampY + 0.25f, kRear}, T::Indicator, amber, 1.2f);
    PackageLamp("IndicatorLampR", lamps, {kHalf, kLampY + 0.25f, kRear}, T::Indicator, amber, 1.2f);
    PackageLamp("MarkerLampL", lamps, {-kHalf - 0.02f, 3.5f, 5.9f}, T::External, Color(1, 0.6f, 0.1f, 1), 0.4f);
    PackageLamp("MarkerLampR", lamps, {kHalf + 0.02f, 3.5f, 5.9f}, T::External, Color(1, 0.6f, 0.1f, 1), 0.4f);
    trailer->AddComponent<Rovan_TrailerLightSync>();
}

}  // namespace

void FitTrailerLamps(GameObject* trailer, int cargoID) {
    if (!trailer) return;
    if (cargoID == kPackageLampTrailer) FitPackageLamps(trailer);
    else FitOwnLamps(trailer);
}

void BuildTrailerLightButton(Transform* hud) {
    Button* button = ui::MakeButton("TrailerLightsButton", hud, "چراغ تریلر", ui::CaptionAt::ChildText, ui::Plain());
    // The scene's trailers wake once the scene is built, with the button set.
    for (Rovan_TrailerLightSync* sync : FindObjectsOfType<Rovan_TrailerLightSync>(true)) sync->controlButton = button;
}

}  // namespace content::driving
