// The customisation rig: fittings of all 13 kinds, what they write for peers,
// the colour codes and a peer's materials.

#include <cmath>
#include <limits>
#include <set>

#include "engine/Engine.h"
#include "game/garage/CarCode.h"
#include "game/net/AccessorySlots.h"
#include "game/net/LocalOBJ.h"
#include "game/net/localhost.h"
#include "tests/game/garage/RigFixture.h"
#include "tests/support/WorldTest.h"

using namespace rig_fixture;

namespace {

// Fixture for one truck at a time. A test edits `spec` first and calls Spawn() afterwards, because
// the truck is built from what the spec holds at that moment.
class CarCodeTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The spec shares ownership of both materials. That keeps them alive and so findable by
        // instance id, which setmat() and setglassmat() depend on. It also lets a test recolour
        // them after the truck exists.
        spec.body = std::make_shared<engine::Material>("Body");
        spec.body->color = engine::Color(0.8f, 0.1f, 0.1f, 1);
        spec.glass = std::make_shared<engine::Material>("Glass");
        spec.glass->color = engine::Color(0.2f, 0.3f, 0.4f, 0.5f);
        // The session controller that the rig's record belongs to.
        engine::GameObject::Create("NetSession")->AddComponent<varnel::localhost>();
    }
    CarCode* Spawn() {
        engine::GameObject* truck = engine::Instantiate(RigTemplate(spec));
        return truck->GetComponent<CarCode>();
    }
    // Null when the spec was built with `record` off.
    static varnel::LocalOBJ* Record(CarCode* code) { return code->GetComponent<varnel::LocalOBJ>(); }
    // The mounts of a kind, array or single.
    static std::vector<engine::Transform*> MountsOf(CarCode* code, AccessoryKind k) {
        // A row describes where a kind's mounts live by pointers to members of the position block:
        // `mounts` for a list, `mount` for a single one. isArray() says which of the two to
        // follow; the other must not be used.
        const auto& row = CarCode::Row(k);
        std::vector<engine::Transform*> out;
        if (row.isArray())
            for (auto& m : code->_position.*row.mounts) out.push_back(m.get());
        else
            out.push_back((code->_position.*row.mount).get());
        return out;
    }
    RigSpec spec;
};

// Thirteen kinds share a record of ten entries, so at least three kinds have no slot and SlotOf()
// gives them an empty optional. The kinds that have one must each own it alone, and KindInSlot()
// must lead back to the same kind.
TEST_F(CarCodeTest, SlotTableGivesWheelAndPoliceTheirSlotsAndNoSlotTwice) {
    EXPECT_EQ(varnel::SlotOf(AccessoryKind::Wheel), 0);
    EXPECT_EQ(varnel::SlotOf(AccessoryKind::Police), 1);
    std::set<int> used;
    for (AccessoryKind k : kAllAccessoryKinds) {
        const auto slot = varnel::SlotOf(k);
        EXPECT_EQ(CarCode::Row(k).slot, slot) << KeyName(k);
        EXPECT_EQ(CarCode::Row(k).kind, k);
        if (!slot) continue;
        // insert() reports false for a number that is already in the set, which is how a slot used
        // twice shows up.
        EXPECT_TRUE(used.insert(*slot).second) << "slot " << *slot << " used twice";
        EXPECT_EQ(varnel::KindInSlot(*slot), k);
    }
    EXPECT_EQ(used.size(), varnel::kAccessorySlotCount);
    // The numbers just outside the record, -1 and 10, name no kind.
    EXPECT_EQ(varnel::KindInSlot(-1), std::nullopt);
    EXPECT_EQ(varnel::KindInSlot(10), std::nullopt);
}

// Every named fitting fits its own kind, on every mount, and writes its own slot.
TEST_F(CarCodeTest, EveryNamedFittingFitsItsKindOnEveryMount) {
    using K = AccessoryKind;
    using X = CarCode::RecordExtra;
    // One row for a kind: the method that fits it, whether it has several mounts, and what the
    // record receives besides the slot.
    struct Case {
        K kind;
        void (CarCode::*fit)(int);
        bool array;
        X extra;
    };
    const std::vector<Case> cases = {
        {K::Wheel, &CarCode::ActiveWheelOnThisCar, true, X::WheelModels},
        {K::Wheelr, &CarCode::ActiveWheelrOnThisCar, true, X::ColourCodes},
        {K::pich, &CarCode::ActivepichOnThisCar, true, X::ColourCodes},
        {K::pichJ, &CarCode::ActivepichJOnThisCar, true, X::ColourCodes},
        {K::Egzoz, &CarCode::ActiveEgzozOnThisCar, false, X::None},
        {K::Farman, &CarCode::ActiveFarmanOnThisCar, false, X::None},
        {K::Barband, &CarCode::ActiveBarbandOnThisCar, false, X::None},
        {K::Plack, &CarCode::ActivePlackOnThisCar, true, X::ColourCodes},
        {K::topy, &CarCode::ActivetopyOnThisCar, true, X::ColourCodes},
        {K::topyJ, &CarCode::ActivetopyJOnThisCar, true, X::ColourCodes},
        {K::light, &CarCode::ActivelightOnThisCar, false, X::None},
        {K::Meh, &CarCode::ActiveMehOnThisCar, false, X::None},
        {K::Police, &CarCode::ActivePoliceOnThisCar, false, X::None},
    };
    // Fatal if a kind is added without a row here, so that the table can't silently cover less
    // than the enum.
    ASSERT_EQ(cases.size(), kAccessoryKindCount);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(KeyName(c.kind)));
        CarCode* code = Spawn();
        EXPECT_EQ(CarCode::Row(c.kind).isArray(), c.array);
        EXPECT_EQ(CarCode::Row(c.kind).extra, c.extra);
        (code->*c.fit)(2);
        Step();  // the old models go at the end of the frame
        // Exactly one child may remain on each mount. The "(Clone)" ending shows that the model
        // was instantiated by the fitting and was not part of the truck from the start.
        for (engine::Transform* mount : MountsOf(code, c.kind))
            EXPECT_EQ(ChildNames(mount), std::vector<std::string>{ModelName(c.kind, 2) + "(Clone)"});
        // No other kind changed.
        for (K other : kAllAccessoryKinds) {
            if (other == c.kind) continue;
            for (engine::Transform* mount : MountsOf(code, other))
                EXPECT_EQ(ChildNames(mount), std::vector<std::string>{ModelName(other, 0)}) << KeyName(other);
        }
        // Expected slot list: ten zeros with a 2 in this kind's slot. A kind without a slot must
        // leave all ten at zero.
        std::vector<std::uint8_t> slots(10, 0);
        if (auto s = varnel::SlotOf(c.kind)) slots[static_cast<std::size_t>(*s)] = 2;
        varnel::LocalOBJ* rec = Record(code);
        EXPECT_EQ(rec->activeinds, slots);
        // Only the wheels replace the wheel list, only the colour-carrying kinds write the colour codes.
        EXPECT_EQ(rec->rots.size(), c.extra == X::WheelModels ? 4u : 0u);
        // Zero means that no code was written, so kinds that carry no colour must leave both
        // values at zero.
        EXPECT_EQ(rec->mat, c.extra == X::ColourCodes ? CarCode::ColourCodeOf(spec.body) : 0u);
        EXPECT_EQ(rec->colorGlass, c.extra == X::ColourCodes ? CarCode::ColourCodeOf(spec.glass) : 0u);
        // Destruction waits for the end of the frame, so the step is needed before the next row
        // spawns its own truck.
        engine::Destroy(code->gameObject());
        Step();
    }
}

TEST_F(CarCodeTest, PlackVariantTwoOnTwoMountsWritesSlotAndColourCodes) {
    CarCode* code = Spawn();
    // The garage tints the shared body material; the codes are taken as the fitting runs.
    spec.body->color = engine::Color(0.25f, 0.5f, 0.75f, 1);
    code->ActivePlackOnThisCar(2);
    // Until the end of the frame the old plate is still there, on its way out.
    EXPECT_EQ(code->_position.Placksposition[0]->childCount(), 2);
    Step();
    for (auto& mount : code->_position.Placksposition) {
        ASSERT_EQ(mount->childCount(), 1);
        EXPECT_EQ(mount->GetChild(0)->gameObject()->name(), "Plack2(Clone)");
    }
    varnel::LocalOBJ* rec = Record(code);
    EXPECT_EQ(rec->activeinds[static_cast<std::size_t>(*varnel::SlotOf(AccessoryKind::Plack))], 2);
    // A code has the colour in its upper 32 bits and the material's instance id in its lower 32.
    // ulongcolor() leaves the lower half zero, so the id can simply be or-ed in.
    EXPECT_EQ(rec->mat, CarCode::ulongcolor(spec.body->color) | static_cast<std::uint64_t>(spec.body->GetInstanceID()));
    EXPECT_EQ(rec->colorGlass,
              CarCode::ulongcolor(spec.glass->color) | static_cast<std::uint64_t>(spec.glass->GetInstanceID()));
    EXPECT_EQ((rec->mat >> 32) & 0xFF, 63u);  // 0.25 x 254, truncated
    EXPECT_EQ((rec->mat >> 48) & 0xFF, 190u);  // 0.75 x 254, truncated

    // Recolouring does not update the record by itself; the next fitting does. The id half stays
    // the same because it is still the same material.
    spec.body->color = engine::Color::black();
    code->ActivePlackOnThisCar(1);
    EXPECT_EQ(rec->mat, CarCode::ulongcolor(engine::Color::black()) | static_cast<std::uint64_t>(spec.body->GetInstanceID()));
    EXPECT_EQ(rec->activeinds[static_cast<std::size_t>(*varnel::SlotOf(AccessoryKind::Plack))], 1);
}

// The truck is moved away from the origin before the fitting. A model left at its own world
// position would then have a local offset from the mount, and both position checks would fail.
TEST_F(CarCodeTest, FittedModelKeepsItsLocalPoseUnderTheMount) {
    CarCode* code = Spawn();
    engine::Transform* mount = code->_position.Wheelsposition[1].get();
    code->gameObject()->transform()->SetPosition({10, 0, 5});
    code->ActiveWheelOnThisCar(1);
    Step();
    engine::Transform* wheel = mount->GetChild(0);
    EXPECT_EQ(wheel->parent(), mount);
    EXPECT_EQ(wheel->localPosition(), engine::Vector3(0, 0, 0));
    EXPECT_EQ(wheel->position(), mount->position());
}

// A single mount with nothing on it stays empty, unlike an array mount, which gets a model in that
// case. The slot is written all the same, so the record says 2 while the mount has no child.
TEST_F(CarCodeTest, EgzozOnAnEmptyMountFitsNothingYetWritesTheSlot) {
    spec.emptySingle[AccessoryKind::Egzoz] = true;
    CarCode* code = Spawn();
    code->ActiveEgzozOnThisCar(2);
    Step();
    EXPECT_EQ(code->_position.Egzozposition->childCount(), 0);
    EXPECT_EQ(Record(code)->activeinds[static_cast<std::size_t>(*varnel::SlotOf(AccessoryKind::Egzoz))], 2);
}

TEST_F(CarCodeTest, WheelOnTwoMountsGivesFourWheelEntriesTwoOfThemEmpty) {
    CarCode* code = Spawn();
    code->ActiveWheelOnThisCar(1);
    varnel::LocalOBJ* rec = Record(code);
    ASSERT_EQ(rec->rots.size(), 4u);
    // No frame has passed, so the old wheel is still child 0 and the new one is child 1. The
    // record must point at the new one, or its entry would die with the old wheel at the end of
    // the frame.
    EXPECT_EQ(rec->rots[0].get(), code->_position.Wheelsposition[0]->GetChild(1));
    EXPECT_EQ(rec->rots[1].get(), code->_position.Wheelsposition[1]->GetChild(1));
    EXPECT_EQ(rec->rots[0]->gameObject()->name(), "Wheel1(Clone)");
    // The list is four long whatever the number of mounts; with two mounts the last two entries
    // stay null.
    EXPECT_EQ(rec->rots[2].get(), nullptr);
    EXPECT_EQ(rec->rots[3].get(), nullptr);
    EXPECT_EQ(rec->activeinds[0], 1);
}

// All six mounts get the new wheel, but the record stops at four. Filling it by mount index
// without that limit would run past its end.
TEST_F(CarCodeTest, MoreThanFourWheelMountsFillOnlyTheFourRecordEntries) {
    spec.mountsOf[AccessoryKind::Wheel] = 6;
    CarCode* code = Spawn();
    code->ActiveWheelOnThisCar(2);
    Step();
    ASSERT_EQ(Record(code)->rots.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Record(code)->rots[i].get(), code->_position.Wheelsposition[i]->GetChild(0));
    for (auto& m : code->_position.Wheelsposition) EXPECT_EQ(ChildNames(m.get()), std::vector<std::string>{"Wheel2(Clone)"});
}

// The second fitting must remove what the first one put there as well as the original model,
// though neither has left its mount yet. Otherwise topy1 would survive next to topy2.
TEST_F(CarCodeTest, TwoFittingsInOneFrameLeaveOneModel) {
    CarCode* code = Spawn();
    code->ActivetopyOnThisCar(1);
    code->ActivetopyOnThisCar(2);
    Step();
    for (auto& m : code->_position.topysposition) EXPECT_EQ(ChildNames(m.get()), std::vector<std::string>{"topy2(Clone)"});
}

TEST_F(CarCodeTest, ArrayMountWithoutModelGetsOne) {
    CarCode* code = Spawn();
    // Immediate destruction is needed here: with the delayed kind the mount would still have a
    // child when the fitting runs.
    engine::DestroyImmediate(code->_position.pichsposition[0]->GetChild(0)->gameObject());
    code->ActivepichOnThisCar(1);
    Step();
    for (auto& m : code->_position.pichsposition) EXPECT_EQ(ChildNames(m.get()), std::vector<std::string>{"pich1(Clone)"});
}

// A variant is checked against the model list before anything is touched. The lists have three
// entries, so 3 is the first index too far, and index 1 is in range but emptied below. An array
// kind and a single kind are both tried.
TEST_F(CarCodeTest, VariantWithoutModelFitsNothingWritesNothingAndWarns) {
    struct Case {
        const char* what;
        int variant;
    };
    for (const Case& c : {Case{"negative", -1}, Case{"one past the end", 3}, Case{"far out", 9}, Case{"empty entry", 1}}) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so the count of two below means one warning for the plate and one
        // for the exhaust mount in this row.
        log().clear();
        CarCode* code = Spawn();
        code->_model.PlackModel[1] = nullptr;
        code->_model.EgzozModel[1] = nullptr;
        code->ActivePlackOnThisCar(c.variant);
        code->ActiveEgzozOnThisCar(c.variant);
        Step();
        for (auto& m : code->_position.Placksposition) EXPECT_EQ(ChildNames(m.get()), std::vector<std::string>{"Plack0"});
        EXPECT_EQ(ChildNames(code->_position.Egzozposition.get()), std::vector<std::string>{"Egzoz0"});
        EXPECT_EQ(Record(code)->activeinds, std::vector<std::uint8_t>(10, 0));
        EXPECT_EQ(Record(code)->mat, 0u);
        EXPECT_EQ(log().messages(engine::LogType::Warning).size(), 2u);
        engine::Destroy(code->gameObject());
        Step();
    }
}

// The record is optional: without it both an array kind that carries colours and the wheels are
// fitted, and its absence is not worth a warning.
TEST_F(CarCodeTest, WithoutRecordTheFittingOnlyFits) {
    spec.record = false;
    CarCode* code = Spawn();
    code->ActivePlackOnThisCar(1);
    code->ActiveWheelOnThisCar(1);
    Step();
    EXPECT_EQ(ChildNames(code->_position.Placksposition[0].get()), std::vector<std::string>{"Plack1(Clone)"});
    EXPECT_EQ(code->GetComponent<varnel::LocalOBJ>(), nullptr);
    EXPECT_TRUE(log().all().empty());
}

// A slot holds one byte, so 258 = 256 + 2 is stored as 2. The spec needs 300 variants because 258
// must name a real model; an index out of range would write nothing.
TEST_F(CarCodeTest, VariantNumberKeepsItsLowEightBits) {
    spec.variants = 300;
    CarCode* code = Spawn();
    code->ActivePoliceOnThisCar(258);
    EXPECT_EQ(Record(code)->activeinds[1], 2);
}

// Channels are scaled by 254 and truncated going in, and divided by 256 coming out. So 1 becomes
// 254 and returns as 0.9921875, and 0.5 becomes 127 and returns as 0.49609375. Red lies at bit 32,
// then green at 40, blue at 48 and alpha at 56. A colour that has made the trip must not be
// compared with the one that was sent.
TEST_F(CarCodeTest, ColourCodeOfHalfOrangeWithId1234) {
    const std::uint64_t code = CarCode::ulongcolor(engine::Color(1, 0.5f, 0, 1)) | 1234u;
    EXPECT_EQ(code & 0xFFFFFFFFu, 1234u);
    EXPECT_EQ((code >> 32) & 0xFF, 254u);
    EXPECT_EQ((code >> 40) & 0xFF, 127u);
    EXPECT_EQ((code >> 48) & 0xFF, 0u);
    EXPECT_EQ(code >> 56, 254u);
    EXPECT_EQ(CarCode::colorulong(code), engine::Color(0.9921875f, 0.49609375f, 0, 0.9921875f));
    EXPECT_EQ(CarCode::ulongcolor(engine::Color(1, 0.5f, 0, 1)) & 0xFFFFFFFFu, 0u);
}

// 2.0 is cut to 1 and gives 254, while -1 gives 0. NaN needs its own care, since converting it to
// an integer is undefined in C++, and it becomes 0. 0.999 x 254 is 253.7, which truncates to 253.
TEST_F(CarCodeTest, ColourCodeClampsChannelsOutsideZeroToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        std::uint64_t byte;
    };
    for (const Case& c : {Case{2.0f, 254}, Case{-1.0f, 0}, Case{nan, 0}, Case{0.999f, 253}, Case{0.0f, 0}}) {
        SCOPED_TRACE(c.in);
        const std::uint64_t code = CarCode::ulongcolor(engine::Color(c.in, c.in, c.in, c.in));
        EXPECT_EQ(code, c.byte << 32 | c.byte << 40 | c.byte << 48 | c.byte << 56);
    }
}

// The received code names the material by id and carries the colour to use. The material is copied
// before it is coloured, because the original is shared, and one copy serves both body renderers.
TEST_F(CarCodeTest, SetmatGivesTheBodyRenderersOneColouredCopy) {
    CarCode* code = Spawn();
    const std::uint64_t received =
        CarCode::ulongcolor(engine::Color(0, 1, 0, 1)) | static_cast<std::uint64_t>(spec.body->GetInstanceID());
    code->setmat(received);
    engine::MaterialPtr first = code->bodymat[0]->sharedMaterial();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, spec.body);
    EXPECT_EQ(first, code->bodymat[1]->sharedMaterial());
    EXPECT_EQ(first->color, engine::Color(0, 0.9921875f, 0, 0.9921875f));
    EXPECT_EQ(spec.body->color, engine::Color(0.8f, 0.1f, 0.1f, 1));  // the shared asset is untouched
    // Body and glass are set separately: the glass renderer has had no material so far and must
    // still have none.
    EXPECT_EQ(code->glassmat[0]->sharedMaterial(), nullptr);

    code->setglassmat(CarCode::ulongcolor(engine::Color(1, 1, 1, 0.5f)) |
                      static_cast<std::uint64_t>(spec.glass->GetInstanceID()));
    // 0.5 x 254 is 127, read back as 127 / 256.
    EXPECT_EQ(code->glassmat[0]->sharedMaterial()->color.a, 127.0f / 256.0f);
}

// The lookup has to come before the first assignment, so that a failure leaves no truck half
// recoloured. One body renderer starts with a material and the other with none, and both must come
// through unchanged.
TEST_F(CarCodeTest, SetmatWithUnknownIdFailsBeforeAnyRendererChanges) {
    CarCode* code = Spawn();
    auto old = std::make_shared<engine::Material>("Old");
    code->bodymat[0]->SetSharedMaterial(old);
    code->glassmat[0]->SetSharedMaterial(old);
    const std::uint64_t unknown = CarCode::ulongcolor(engine::Color(1, 0, 0, 1)) | 0x7FFFFFF0u;
    EXPECT_THROW(code->setmat(unknown), std::runtime_error);
    EXPECT_THROW(code->setglassmat(unknown), std::runtime_error);
    EXPECT_EQ(code->bodymat[0]->sharedMaterial(), old);
    EXPECT_EQ(code->bodymat[1]->sharedMaterial(), nullptr);
    EXPECT_EQ(code->glassmat[0]->sharedMaterial(), old);
}

TEST_F(CarCodeTest, MaterialLookupFindsAnyLiveMaterialByInstanceId) {
    // An asset that no renderer uses, and a copy of it.
    auto asset = std::make_shared<engine::Material>("Spare");
    // A copy has an id of its own, so the two lookups must give two different materials.
    auto copy = asset->Copy();
    EXPECT_EQ(varnel::LocalOBJ::materialg(static_cast<std::int32_t>(asset->GetInstanceID())), asset);
    EXPECT_EQ(varnel::LocalOBJ::materialg(static_cast<std::int32_t>(copy->GetInstanceID())), copy);
    // Taken before the reset, since the pointer can't be asked afterwards. The lookup must not
    // keep materials alive: once the last owner lets go, the id finds nothing.
    const auto gone = static_cast<std::int32_t>(asset->GetInstanceID());
    asset.reset();
    EXPECT_EQ(varnel::LocalOBJ::materialg(gone), nullptr);
    EXPECT_EQ(varnel::LocalOBJ::materialg(-5), nullptr);
}

// The list is built from the lights, not from the flares: Tail has a light without a flare and is
// still in it. Where an object has both, the flare takes the light's colour, which is why the
// flares on the children start out black.
TEST_F(CarCodeTest, LensFlaresTakeTheirLightsColourWhenTheTruckIsCreated) {
    auto* root = engine::World::Get().Template("test/lit", [] {
        auto* r = engine::GameObject::Create("Lit");
        r->AddComponent<CarCode>();
        r->AddComponent<engine::Light>()->color = engine::Color::green();
        r->AddComponent<engine::LensFlare>();
        auto* head = engine::GameObject::Create("Head", r->transform());
        head->AddComponent<engine::Light>()->color = engine::Color(1, 0.9f, 0.7f, 1);
        head->AddComponent<engine::LensFlare>()->color = engine::Color::black();
        auto* tail = engine::GameObject::Create("Tail", r->transform());
        tail->AddComponent<engine::Light>()->color = engine::Color::red();
        auto* off = engine::GameObject::Create("Spare", r->transform());
        off->AddComponent<engine::Light>();
        off->AddComponent<engine::LensFlare>()->color = engine::Color::black();
        off->SetActive(false);
        return r;
    });
    auto* code = engine::Instantiate(root)->GetComponent<CarCode>();
    ASSERT_EQ(code->_lensFlare.size(), 3u);  // the root's own light first; the inactive light is not collected
    EXPECT_EQ(code->_lensFlare[0]->gameObject(), code->gameObject());
    EXPECT_EQ(code->GetComponent<engine::LensFlare>()->color, engine::Color::green());
    EXPECT_EQ(code->_lensFlare[1]->gameObject()->name(), "Head");
    EXPECT_EQ(code->_lensFlare[1]->GetComponent<engine::LensFlare>()->color, engine::Color(1, 0.9f, 0.7f, 1));
    EXPECT_EQ(code->_lensFlare[2]->gameObject()->name(), "Tail");
    auto* spare = code->transform()->Find("Spare")->gameObject()->GetComponent<engine::LensFlare>();
    // Its light was inactive when the truck was created, so the flare kept the black it was given.
    EXPECT_EQ(spare->color, engine::Color::black());
}

}  // namespace
