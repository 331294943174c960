/*
 * Hangs lamps, beam projectors and a horn on a truck that is still being built. Positions are
 * derived from the chassis spec, so the equipment follows the cab's nose, the bed's tail and the
 * body's width. The helpers make an empty object at a local position and put the components on it.
 * Lamps and projectors go under groups looked up by name, so a group the caller has already made
 * is reused.
 */
#include "content/trucks/CabEquipment.h"

#include <memory>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/render/Light.h"
#include "engine/render/Projector.h"
#include "engine/vehicle/Rovan_Light.h"
#include "game/truck/HornCar.h"
#include "game/truck/ProjectorControler.h"
#include "game/truck/rovanlightact.h"

namespace content::trucks {

using namespace engine;

namespace {

GameObject* Point(const std::string& name, Transform* parent, const Vector3& pos) {
    auto* go = GameObject::Create(name, parent);
    go->transform()->SetLocalPosition(pos);
    return go;
}

// BuildTruck has made "Lights" before it calls AddCabEquipment, so that group is found here and no
// second one appears. A name that is not found gets a group at the root's origin, which keeps the
// children's positions in truck space.
Transform* Group(GameObject* root, const std::string& name) {
    if (Transform* t = root->transform()->FindDeep(name)) return t;
    return Point(name, root->transform(), {0, 0, 0})->transform();
}

// The light itself starts at intensity 0, so a new lamp is dark; the wanted brightness is handed
// to Rovan_Light as its default instead.
void PackageLamp(const std::string& name, Transform* parent, const Vector3& pos, Rovan_Light::LightType type,
                 const Color& color, float intensity) {
    auto* go = Point(name, parent, pos);
    auto* light = go->AddComponent<Light>();
    light->type = LightType::Point;
    light->color = color;
    light->intensity = 0;
    light->range = 5.0f;
    auto* rl = go->AddComponent<Rovan_Light>();
    rl->lightType = type;
    rl->defaultIntensity = intensity;
}

void BeamProjector(const std::string& name, Transform* parent, const Vector3& pos, ProjectorControler::Typeofp beams) {
    auto* go = Point(name, parent, pos);
    go->AddComponent<Projector>();
    go->AddComponent<ProjectorControler>()->Light = beams;
}

}  // namespace

void AddCabEquipment(GameObject* root, const ChassisSpec& s) {
    const float floor = s.bodyBottom;
    // BuildTruck uses the same offsets of 1.4 and 1.6, so change both together or these lamps
    // leave the body's faces. For the Sorna, axles at 2.6 and -2.2 give a nose at 4.0 and a tail
    // at -3.8.
    const float nose = s.frontAxle + 1.4f;
    const float tail = s.rearAxle - 1.6f;
    const float half = s.bodySize.x * 0.5f;
    const Color amber{1, 0.55f, 0.05f, 1};

    // Indicators at the four corners and the rear park lamps, driven by the controller.
    Transform* lights = Group(root, "Lights");
    using LT = Rovan_Light::LightType;
    // Left and right mirror each other about x = 0: on a body 2.4 wide the indicators sit at -1.1
    // and 1.1. The 0.02 in z puts them just outside the front and rear faces.
    PackageLamp("IndicatorFL", lights, {-half + 0.1f, floor + 0.55f, nose + 0.02f}, LT::Indicator, amber, 1.2f);
    PackageLamp("IndicatorFR", lights, {half - 0.1f, floor + 0.55f, nose + 0.02f}, LT::Indicator, amber, 1.2f);
    PackageLamp("IndicatorRL", lights, {-half + 0.1f, floor + 0.6f, tail - 0.02f}, LT::Indicator, amber, 1.2f);
    PackageLamp("IndicatorRR", lights, {half - 0.1f, floor + 0.6f, tail - 0.02f}, LT::Indicator, amber, 1.2f);
    PackageLamp("ParkLightL", lights, {-half + 0.35f, floor + 0.45f, tail - 0.02f}, LT::ParkLight, Color::red(), 0.6f);
    PackageLamp("ParkLightR", lights, {half - 0.35f, floor + 0.45f, tail - 0.02f}, LT::ParkLight, Color::red(), 0.6f);

    // The headlight projectors on the road ahead, by beam; the marker beam shows with both.
    Transform* beams = Group(root, "Projectors");
    using B = ProjectorControler::Typeofp;
    BeamProjector("ProjectorLowL", beams, {-half + 0.3f, floor + 0.5f, nose + 0.05f}, B::frontLow);
    BeamProjector("ProjectorLowR", beams, {half - 0.3f, floor + 0.5f, nose + 0.05f}, B::frontLow);
    BeamProjector("ProjectorHighL", beams, {-half + 0.45f, floor + 0.6f, nose + 0.05f}, B::frontHigh);
    BeamProjector("ProjectorHighR", beams, {half - 0.45f, floor + 0.6f, nose + 0.05f}, B::frontHigh);
    BeamProjector("ProjectorMarker", beams, {0, floor + 0.3f, nose + 0.05f}, B::all);
    BeamProjector("ProjectorFog", beams, {0, floor - 0.1f, nose + 0.06f}, B::others);

    // Roof work lamps: one group, switched together from the HUD; hidden at start.
    for (const auto& [name, x] : {std::pair{"RoofWorkLampL", -0.7f}, std::pair{"RoofWorkLampR", 0.7f}}) {
        auto* lamp = Point(name, lights, {x, floor + 2.2f, nose - 0.2f});
        auto* l = lamp->AddComponent<Light>();
        l->type = LightType::Spot;
        l->intensity = 1.8f;
        l->range = 30.0f;
        lamp->AddComponent<rovanlightact>();
    }

    // The passing light, lit while the HUD's button is held.
    auto* passing = Point("PassingLight", lights, {0, floor + 1.0f, nose + 0.05f});
    passing->SetTag("MyLight");
    auto* pl = passing->AddComponent<Light>();
    pl->type = LightType::Spot;
    pl->color = Color(1, 0.97f, 0.9f, 1);
    pl->intensity = 3.0f;
    pl->range = 80.0f;

    // The horn, on the key H.
    auto* horn = Point("Horn", root->transform(), {0, floor + 1.0f, nose - 0.5f});
    auto* source = horn->AddComponent<AudioSource>();
    source->clip = std::make_shared<AudioClip>("TruckHorn", 1.5f);
    // Looping lets the horn sound on past the clip's end until something stops the source.
    source->loop = true;
    horn->AddComponent<HornCar>();
}

}  // namespace content::trucks
