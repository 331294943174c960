/*
 * Swaps accessory models on a truck's mounts and converts material colours to and from 64-bit
 * codes. Each named fitting passes its variant number to Fit, which looks up the kind's row in
 * kRows, replaces the model on the row's mounts and then writes to the truck's varnel::LocalOBJ,
 * if there is one. Some rows also refresh that record's wheel transforms or its two colour codes.
 * In the other direction, setmat and setglassmat turn a received code back into a coloured
 * material copy for the renderers.
 */
#include "game/garage/CarCode.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "engine/Engine.h"
#include "game/net/AccessorySlots.h"
#include "game/net/LocalOBJ.h"

namespace {

using P = CarCode::Position;
using M = CarCode::Model;
using Pr = CarCode::Price;
using X = CarCode::RecordExtra;

// The wheel block of the record carries four wheel models.
constexpr std::size_t kRecordWheels = 4;

// Row indexes this table with the enum value and does not check the kind column, so the rows must
// stay in the order of AccessoryKind. Each row fills exactly one of the two mount columns, and
// isArray picks the branch from the first.
const std::array<CarCode::KindRow, kAccessoryKindCount> kRows = {{
    {AccessoryKind::Wheel, &P::Wheelsposition, nullptr, &M::WheelModel, &Pr::WheelPrice, &CarCode::WheelCamera,
     varnel::SlotOf(AccessoryKind::Wheel), X::WheelModels, &CarCode::ActiveWheelOnThisCar},
    {AccessoryKind::Wheelr, &P::Wheelrsposition, nullptr, &M::WheelrModel, &Pr::WheelrPrice, &CarCode::WheelrCamera,
     varnel::SlotOf(AccessoryKind::Wheelr), X::ColourCodes, &CarCode::ActiveWheelrOnThisCar},
    {AccessoryKind::pich, &P::pichsposition, nullptr, &M::pichModel, &Pr::pichPrice, &CarCode::pichCamera,
     varnel::SlotOf(AccessoryKind::pich), X::ColourCodes, &CarCode::ActivepichOnThisCar},
    {AccessoryKind::pichJ, &P::pichJsposition, nullptr, &M::pichJModel, &Pr::pichJPrice, &CarCode::pichJCamera,
     varnel::SlotOf(AccessoryKind::pichJ), X::ColourCodes, &CarCode::ActivepichJOnThisCar},
    {AccessoryKind::Egzoz, nullptr, &P::Egzozposition, &M::EgzozModel, &Pr::EgzozPrice, &CarCode::EgzozCamera,
     varnel::SlotOf(AccessoryKind::Egzoz), X::None, &CarCode::ActiveEgzozOnThisCar},
    {AccessoryKind::Farman, nullptr, &P::Farmanposition, &M::FarmanModel, &Pr::FarmanPrice, &CarCode::FarmanCamera,
     varnel::SlotOf(AccessoryKind::Farman), X::None, &CarCode::ActiveFarmanOnThisCar},
    {AccessoryKind::Barband, nullptr, &P::Barbandposition, &M::BarbandModel, &Pr::BarbandPrice,
     &CarCode::BarbandCamera, varnel::SlotOf(AccessoryKind::Barband), X::None, &CarCode::ActiveBarbandOnThisCar},
    {AccessoryKind::Plack, &P::Placksposition, nullptr, &M::PlackModel, &Pr::PlackPrice, &CarCode::PlackCamera,
     varnel::SlotOf(AccessoryKind::Plack), X::ColourCodes, &CarCode::ActivePlackOnThisCar},
    {AccessoryKind::topy, &P::topysposition, nullptr, &M::topyModel, &Pr::topyPrice, &CarCode::topyCamera,
     varnel::SlotOf(AccessoryKind::topy), X::ColourCodes, &CarCode::ActivetopyOnThisCar},
    {AccessoryKind::topyJ, &P::topyJsposition, nullptr, &M::topyJModel, &Pr::topyJPrice, &CarCode::topyJCamera,
     varnel::SlotOf(AccessoryKind::topyJ), X::ColourCodes, &CarCode::ActivetopyJOnThisCar},
    {AccessoryKind::light, nullptr, &P::lightposition, &M::lightModel, &Pr::lightPrice, &CarCode::lightCamera,
     varnel::SlotOf(AccessoryKind::light), X::None, &CarCode::ActivelightOnThisCar},
    {AccessoryKind::Meh, nullptr, &P::Mehposition, &M::MehModel, &Pr::MehPrice, &CarCode::MehCamera,
     varnel::SlotOf(AccessoryKind::Meh), X::None, &CarCode::ActiveMehOnThisCar},
    {AccessoryKind::Police, nullptr, &P::Policeposition, &M::PoliceModel, &Pr::PolicePrice, &CarCode::PoliceCamera,
     varnel::SlotOf(AccessoryKind::Police), X::None, &CarCode::ActivePoliceOnThisCar},
}};

// The model currently fitted on a mount: its first child not already on its way out.
engine::Transform* FittedChild(engine::Transform* mount) {
    // A replaced model can still be listed among the children while it is marked for destruction.
    // Skipping it lets a second fitting find the newer model instead of the one already on its way
    // out.
    for (engine::Transform* c : mount->children())
        if (!c->gameObject()->markedForDestroy()) return c;
    return nullptr;
}

// Replaces the mount's fitted model by a fresh copy of `model`. A single
// mount that holds no model stays empty; an array mount always gets one.
engine::Transform* FitOn(engine::Transform* mount, engine::GameObject* model, bool fitEmptyMount) {
    // The old model is looked up before the new copy is parented to the same mount, so the copy
    // cannot be mistaken for the model to remove.
    engine::Transform* old = FittedChild(mount);
    if (!old && !fitEmptyMount) return nullptr;
    if (old) engine::Destroy(old->gameObject());
    engine::GameObject* fresh = engine::Instantiate(model, mount, false);
    return fresh ? fresh->transform() : nullptr;
}

}  // namespace

const CarCode::KindRow& CarCode::Row(AccessoryKind kind) { return kRows[static_cast<std::size_t>(kind)]; }

void CarCode::Awake() {
    // Emptying the list first makes a repeated call rebuild it rather than append every light
    // twice.
    _lensFlare.clear();
    for (engine::Light* l : GetComponentsInChildren<engine::Light>(false)) {
        _lensFlare.emplace_back(l);
        // The colour is copied once, so a light recoloured later does not carry its flare along.
        if (auto* flare = l->GetComponent<engine::LensFlare>()) flare->color = l->color;
    }
}

void CarCode::Fit(AccessoryKind kind, int n) {
    const KindRow& row = Row(kind);
    const Models& models = _model.*row.models;
    // The variant is settled before any mount is touched, so a bad number leaves the present model
    // in place. With three models, 0 to 2 are accepted, while -1 and 3 give null, as does an empty
    // entry.
    engine::GameObject* model =
        (n >= 0 && static_cast<std::size_t>(n) < models.size()) ? models[static_cast<std::size_t>(n)].get() : nullptr;
    if (!model) {
        engine::Debug::LogWarning("CarCode: " + std::string(KeyName(kind)) + " has no variant " + std::to_string(n) +
                                      " (" + std::to_string(models.size()) + " variants); nothing fitted",
                                  gameObject());
        return;
    }

    // One entry per mount, null included for an empty mount reference, so that for array kinds
    // fitted[i] belongs to mount i. The wheel block below relies on that.
    std::vector<engine::Transform*> fitted;
    if (row.isArray()) {
        for (const auto& m : _position.*row.mounts)
            fitted.push_back(m ? FitOn(m.get(), model, true) : nullptr);
    } else if (engine::Transform* mount = (_position.*row.mount).get()) {
        fitted.push_back(FitOn(mount, model, false));
    }

    // The models are already in place here, so a truck without a record is dressed all the same
    // and merely has nothing to replicate.
    auto* record = GetComponent<varnel::LocalOBJ>();
    if (!record) return;
    // Only the low byte of the number is kept, so variants have to stay within 0 to 255 to be told
    // apart by peers. A kind without a slot, or a record with too few slots, skips the write.
    if (row.slot && static_cast<std::size_t>(*row.slot) < record->activeinds.size())
        record->activeinds[static_cast<std::size_t>(*row.slot)] = static_cast<std::uint8_t>(n & 0xFF);
    switch (row.extra) {
        case RecordExtra::WheelModels:
            // The list is reset to four nulls first, so no pointer to a replaced wheel survives. A
            // truck with two wheel mounts leaves entries 2 and 3 null; with six, the last two are
            // not recorded.
            record->rots.assign(kRecordWheels, nullptr);
            for (std::size_t i = 0; i < fitted.size() && i < kRecordWheels; ++i) record->rots[i] = fitted[i];
            break;
        case RecordExtra::ColourCodes:
            // Both codes are computed afresh from the current materials, whichever kind was
            // fitted, so paint must be applied before the fitting to be recorded by it.
            RecordColours();
            break;
        case RecordExtra::None:
            break;
    }
}

// These thirteen functions fill the fit column of kRows and are called through it, so their
// signature has to remain void(int).
void CarCode::ActiveWheelOnThisCar(int wheelNumber) { Fit(AccessoryKind::Wheel, wheelNumber); }
void CarCode::ActiveWheelrOnThisCar(int WheelrNumber) { Fit(AccessoryKind::Wheelr, WheelrNumber); }
void CarCode::ActivepichOnThisCar(int pichNumber) { Fit(AccessoryKind::pich, pichNumber); }
void CarCode::ActivepichJOnThisCar(int pichJNumber) { Fit(AccessoryKind::pichJ, pichJNumber); }
void CarCode::ActiveEgzozOnThisCar(int EgzozNumber) { Fit(AccessoryKind::Egzoz, EgzozNumber); }
void CarCode::ActiveFarmanOnThisCar(int FarmanNumber) { Fit(AccessoryKind::Farman, FarmanNumber); }
void CarCode::ActiveBarbandOnThisCar(int BarbandNumber) { Fit(AccessoryKind::Barband, BarbandNumber); }
void CarCode::ActivePlackOnThisCar(int PlackNumber) { Fit(AccessoryKind::Plack, PlackNumber); }
void CarCode::ActivetopyOnThisCar(int topyNumber) { Fit(AccessoryKind::topy, topyNumber); }
void CarCode::ActivetopyJOnThisCar(int topyJNumber) { Fit(AccessoryKind::topyJ, topyJNumber); }
void CarCode::ActivelightOnThisCar(int lightNumber) { Fit(AccessoryKind::light, lightNumber); }
void CarCode::ActiveMehOnThisCar(int MehNumber) { Fit(AccessoryKind::Meh, MehNumber); }
void CarCode::ActivePoliceOnThisCar(int PoliceNumber) { Fit(AccessoryKind::Police, PoliceNumber); }

// Each channel is scaled to 0..254, truncated and placed in its own byte: red lowest, alpha
// highest. For (1, 0.5, 0, 1) the bytes are 254, 127, 0 and 254, giving 0xFE007FFE00000000. The
// low 32 bits stay zero, which leaves room for the instance id.
std::uint64_t CarCode::ulongcolor(const engine::Color& color) {
    auto byte = [](float c) -> std::uint64_t {
        const float v = std::clamp(c, 0.0f, 1.0f);  // a NaN stays NaN and gives 0 below
        const float scaled = v * 254.0f;
        // Converting a NaN to an integer is undefined in C++; the comparison is false for NaN and
        // so selects 0 before the cast.
        return scaled >= 0.0f ? static_cast<std::uint64_t>(scaled) : 0;
    };
    return byte(color.r) << 32 | byte(color.g) << 40 | byte(color.b) << 48 | byte(color.a) << 56;
}

engine::Color CarCode::colorulong(std::uint64_t bin) {
    // Byte 127 becomes 127 / 256, about 0.496, and even 255 gives only 0.996, so a decoded channel
    // stays below 1. Alpha needs no mask because it is the top byte.
    return engine::Color(static_cast<float>((bin >> 32) & 255) / 256.0f, static_cast<float>((bin >> 40) & 255) / 256.0f,
                         static_cast<float>((bin >> 48) & 255) / 256.0f, static_cast<float>(bin >> 56) / 256.0f);
}

std::uint64_t CarCode::ColourCodeOf(const engine::MaterialPtr& m) {
    if (!m) return 0;
    // A negative id is sign-extended when widened to 64 bits. Without the mask its upper ones
    // would overwrite the colour: -2 must contribute just 0xFFFFFFFE.
    return ulongcolor(m->color) | (static_cast<std::uint64_t>(m->GetInstanceID()) & 0xFFFFFFFFull);
}

void CarCode::RecordColours() {
    auto* record = GetComponent<varnel::LocalOBJ>();
    if (!record) return;
    record->mat = ColourCodeOf(BodyMat);
    record->colorGlass = ColourCodeOf(GlassMat);
}

void CarCode::ApplyMaterial(std::uint64_t code, std::vector<engine::Ref<engine::MeshRenderer>>& renderers,
                            const char* what) {
    const auto id = static_cast<std::int32_t>(code & 0x7FFFFFFFull);
    engine::MaterialPtr source = varnel::LocalOBJ::materialg(id);
    if (!source) throw std::runtime_error(std::string("CarCode.") + what + ": no loaded material has instance id " +
                                          std::to_string(id));
    // Colouring a copy leaves the loaded source material as it was for whatever else uses it. All
    // renderers in the list share this one copy, and empty entries are skipped.
    engine::MaterialPtr copy = source->Copy();
    copy->color = colorulong(code);
    for (auto& r : renderers)
        if (auto* renderer = r.get()) renderer->SetMaterial(copy);
}

// Only the renderers change; BodyMat and GlassMat keep their values, and those are what
// RecordColours reads. The name passed along ends up in the exception text.
void CarCode::setmat(std::uint64_t mat) { ApplyMaterial(mat, bodymat, "setmat"); }
void CarCode::setglassmat(std::uint64_t mat) { ApplyMaterial(mat, glassmat, "setglassmat"); }
