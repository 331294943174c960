/*
 * Holds the table of accessory variants and turns its entries into model objects. A caller picks
 * an entry through PartsOf and passes it to PartTemplate, which registers BuildPart as the builder
 * for that key; BuildPart can also be called directly for a single object. The part key ties it
 * together: it names the object, its template and its shared material, so two entries with the
 * same key would be taken for one part.
 */
#include "content/trucks/Parts.h"

#include <map>
#include <memory>

#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/vehicle/Rovan_Light.h"

namespace content::trucks {

namespace {

using engine::Color;
using K = AccessoryKind;

const Color kRubber{0.08f, 0.08f, 0.09f, 1};
const Color kSteel{0.55f, 0.56f, 0.58f, 1};
const Color kChrome{0.92f, 0.93f, 0.95f, 1};
const Color kGold{0.85f, 0.68f, 0.21f, 1};
const Color kAmber{1.0f, 0.62f, 0.1f, 1};

// Built on the first call and constant afterwards, so references into it stay valid while the
// program runs. The position in a list is the variant number that pairs such as TruckDesign's
// ownedParts refer to; reordering or inserting entries changes what those numbers mean, while
// appending does not.
const std::map<K, std::vector<PartDesign>>& Library() {
    // Values run key, price, colour, size, lamp; an entry that leaves out the last one is no lamp.
    // Escort_None still yields an object, but one of 1 cm with alpha 0 and no light, so the kind
    // has a free variant 0 like the others.
    static const std::map<K, std::vector<PartDesign>> parts = {
        {K::Wheel,
         {{"Tyre_Road295", 0, kRubber, {0.3f, 1.04f, 1.04f}},
          {"Tyre_AllTerrain315", 1800, kRubber, {0.32f, 1.08f, 1.08f}},
          {"Tyre_LowProfile275", 2600, kRubber, {0.28f, 1.02f, 1.02f}}}},
        {K::Wheelr,
         {{"Rim_Steel", 0, kSteel, {0.22f, 0.6f, 0.6f}},
          {"Rim_Alloy10Spoke", 1500, Color(0.75f, 0.76f, 0.78f, 1), {0.22f, 0.62f, 0.62f}},
          {"Rim_Chrome", 3200, kChrome, {0.22f, 0.62f, 0.62f}}}},
        {K::pich,
         {{"Nuts_Rear_Standard", 0, kSteel, {0.05f, 0.3f, 0.3f}},
          {"Nuts_Rear_Spike", 600, kChrome, {0.14f, 0.32f, 0.32f}},
          {"Nuts_Rear_RedCover", 900, Color(0.7f, 0.05f, 0.05f, 1), {0.08f, 0.3f, 0.3f}}}},
        {K::pichJ,
         {{"Nuts_Front_Standard", 0, kSteel, {0.05f, 0.3f, 0.3f}},
          {"Nuts_Front_Spike", 600, kChrome, {0.14f, 0.32f, 0.32f}},
          {"Nuts_Front_RedCover", 900, Color(0.7f, 0.05f, 0.05f, 1), {0.08f, 0.3f, 0.3f}}}},
        {K::Egzoz,
         {{"Exhaust_Under", 0, kSteel, {0.15f, 0.15f, 0.9f}},
          {"Exhaust_SingleStack", 2200, kChrome, {0.16f, 2.0f, 0.16f}},
          {"Exhaust_TwinStack", 3500, kChrome, {0.5f, 2.2f, 0.16f}}}},
        {K::Farman,
         {{"Steering_Stock", 0, Color(0.12f, 0.12f, 0.12f, 1), {0.42f, 0.42f, 0.06f}},
          {"Steering_Leather", 800, Color(0.35f, 0.2f, 0.1f, 1), {0.42f, 0.42f, 0.07f}},
          {"Steering_Walnut", 1200, Color(0.45f, 0.28f, 0.12f, 1), {0.44f, 0.44f, 0.07f}}}},
        {K::Barband,
         {{"Roof_Plain", 0, kSteel, {2.2f, 0.05f, 1.6f}},
          {"Roof_Rack", 1400, Color(0.2f, 0.2f, 0.22f, 1), {2.3f, 0.25f, 1.8f}},
          {"Roof_RackChrome", 2400, kChrome, {2.3f, 0.3f, 1.8f}}}},
        {K::Plack,
         {{"Plate_Standard", 0, Color(1, 1, 1, 1), {0.52f, 0.12f, 0.01f}},
          {"Plate_Gold", 500, kGold, {0.52f, 0.12f, 0.01f}},
          {"Plate_Vintage", 700, Color(0.1f, 0.2f, 0.55f, 1), {0.52f, 0.12f, 0.01f}}}},
        {K::topy,
         {{"HubCap_Rear_Plain", 0, kSteel, {0.06f, 0.25f, 0.25f}},
          {"HubCap_Rear_Chrome", 700, kChrome, {0.08f, 0.27f, 0.27f}},
          {"HubCap_Rear_Spiked", 1100, kChrome, {0.3f, 0.27f, 0.27f}}}},
        {K::topyJ,
         {{"HubCap_Front_Plain", 0, kSteel, {0.06f, 0.25f, 0.25f}},
          {"HubCap_Front_Chrome", 700, kChrome, {0.08f, 0.27f, 0.27f}},
          {"HubCap_Front_Spiked", 1100, kChrome, {0.3f, 0.27f, 0.27f}}}},
        {K::light,
         {{"RoofLamps_Stock", 0, Color(1, 0.95f, 0.85f, 1), {1.2f, 0.12f, 0.12f}, true},
          {"RoofLamps_LedBar", 1800, Color(0.85f, 0.92f, 1, 1), {1.8f, 0.1f, 0.1f}, true},
          {"RoofLamps_Amber", 2000, kAmber, {1.6f, 0.14f, 0.14f}, true}}},
        {K::Meh,
         {{"FogLamps_Stock", 0, Color(1, 1, 0.9f, 1), {1.6f, 0.12f, 0.08f}, true},
          {"FogLamps_Yellow", 900, Color(1, 0.85f, 0.2f, 1), {1.6f, 0.14f, 0.08f}, true},
          {"FogLamps_Xenon", 1600, Color(0.8f, 0.9f, 1, 1), {1.6f, 0.12f, 0.08f}, true}}},
        {K::Police,
         {{"Escort_None", 0, Color(0, 0, 0, 0), {0.01f, 0.01f, 0.01f}},
          {"Escort_BeaconBar", 5000, Color(0.1f, 0.3f, 1, 1), {1.4f, 0.18f, 0.3f}, true},
          {"Escort_Convoy", 6500, kAmber, {1.8f, 0.2f, 0.35f}, true}}},
    };
    return parts;
}

// One shared material per part, so that every copy of a part draws alike.
engine::MaterialPtr MaterialOf(const PartDesign& part) {
    // Weak pointers let a material go once no renderer holds it; the entry stays behind and is
    // filled again on the next request. The colour is set only on creation, so while a material
    // lives, a second part with the same key would get the first one's colour.
    static std::map<std::string, std::weak_ptr<engine::Material>> cache;
    auto& slot = cache[part.key];
    // A new key has just been given an empty slot, so the lock fails and the material is made
    // below.
    if (auto m = slot.lock()) return m;
    auto m = std::make_shared<engine::Material>(part.key);
    m->color = part.color;
    slot = m;
    return m;
}

}  // namespace

// Throws std::out_of_range for a kind without a row in the table, so a new AccessoryKind needs one
// before it is asked for here.
const std::vector<PartDesign>& PartsOf(AccessoryKind kind) { return Library().at(kind); }

engine::GameObject* BuildPart(const PartDesign& part, engine::Transform* parent) {
    auto* go = engine::GameObject::Create(part.key, parent);
    // The size in metres is used directly as the scale, which fits a model of unit size. The
    // parent's scale multiplies it, and anything attached under the part inherits it: a child of
    // Tyre_Road295 is squeezed to 0.3 along x.
    go->transform()->SetLocalScale(part.size);
    go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(MaterialOf(part));
    if (part.lamp) {
        auto* lamp = go->AddComponent<engine::Light>();
        lamp->type = engine::LightType::Spot;
        lamp->color = part.color;
        // The lamp starts dark; its working level of 1.5 is given to the switcher below instead.
        lamp->intensity = 0;
        lamp->range = 40;
        go->AddComponent<engine::LensFlare>()->brightness = 0.6f;
        // Fitted lamps burn together with the truck's headlights.
        auto* switcher = go->AddComponent<Rovan_Light>();
        // ParkLight is the type that ties the lamp to the headlights; another type would make it
        // follow a different switch.
        switcher->lightType = Rovan_Light::LightType::ParkLight;
        switcher->defaultIntensity = 1.5f;
    }
    return go;
}

engine::GameObject* PartTemplate(const PartDesign& part) {
    // The builder holds its own copy of the part, so it does not depend on how long the caller's
    // object lives. The prefix keeps part keys apart from the trucks' "truck/" keys; Tyre_Road295
    // becomes "part/Tyre_Road295".
    return engine::World::Get().Template("part/" + part.key, [part] { return BuildPart(part, nullptr); });
}

}  // namespace content::trucks
