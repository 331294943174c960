// The frame receiver: copies made, moved, shown, hidden, dressed and
// destroyed from room blocks, and the blocks of a hostile peer.

#include <cmath>
#include <limits>

#include "tests/game/net/NetFixture.h"

namespace {

using namespace net_fixture;
using engine::Vector3;

// Feeds hand-built room blocks straight to the host's receiver and checks the copies that appear
// in the scene. A block carries twenty slot tables, and a table maps integer keys to records, so
// slot and key together identify a copy. CopyOf reflects a block as soon as it has been received,
// but a removed object lives until the end of the frame, so a test calls Step before it checks
// that the object is gone. The truck tests build on the same setup and add variants, colour, wheel
// poses and lamp bits to the records.
class ReceiverTest : public NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        truckSpec.record = false;
        // Records name a template by its index in this list: 0 has a Rigidbody, 1 is the truck and
        // 2 has no Rigidbody. Reordering the list changes what At(0, ...), TruckRecord(1, ...) and
        // Head(2, ...) refer to.
        host->basesGs = {PlainTemplate("net/crate", true, false), TruckTemplate(truckSpec, mats),
                         PlainTemplate("net/bare", false, false)};
    }
    void Receive(const Bytes& block) { host->reciver(block); }
    TruckSpec truckSpec;
    Materials mats;
};

// Three blocks take one key through creation, movement and removal. Absence is what removes a
// copy: the third block has nothing for slot 3, and no explicit delete is sent.
TEST_F(ReceiverTest, CopiesFollowTheirKeyFromFirstSightToTheBlockThatLacksIt) {
    Receive(Block20({{3, Table({{7, At(0, 1, 2, 3)}})}}));
    engine::Ref<engine::GameObject> copy = CopyOf(3, 7);  // a handle: the copy is freed below
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Plain(Clone)");
    EXPECT_EQ(copy->transform()->position(), Vector3(1, 2, 3));
    EXPECT_TRUE(host->up());
    EXPECT_TRUE(log().contains("20"));

    Receive(Block20({{3, Table({{7, At(0, 4, 5, 6)}})}}));
    EXPECT_EQ(CopyOf(3, 7), copy) << "the same key moves the same copy";
    EXPECT_EQ(copy->transform()->position(), Vector3(4, 5, 6));

    // The same key from two devices: two independent copies.
    Receive(Block20({{1, Table({{7, At(0, 1, 0, 0)}})}, {2, Table({{7, At(0, 2, 0, 0)}})}}));
    ASSERT_NE(CopyOf(1, 7), nullptr);
    ASSERT_NE(CopyOf(2, 7), nullptr);
    EXPECT_NE(CopyOf(1, 7), CopyOf(2, 7));
    EXPECT_EQ(CopyOf(3, 7), nullptr) << "slot 3 no longer holds the key";
    // CopyOf already returns null here, but the object exists until the frame ends, so the handle
    // is checked after a Step.
    Step();
    EXPECT_TRUE(engine::IsNone(copy)) << "destroyed at the end of the frame";
    EXPECT_EQ(CopyCount(), 2u);
}

// Where a copy stands when it wakes: the place its body enters the world.
struct WokenAt : engine::Behaviour {
    Vector3 position{-1, -1, -1};
    engine::Quaternion rotation{0, 0, 0, 0};
    void Awake() override {
        position = transform()->position();
        rotation = transform()->rotation();
    }
};

TEST_F(ReceiverTest, ACopyIsMadeWhereItsFirstRecordPutsIt) {
    host->basesGs[0] = engine::World::Get().Template("net/probe", [] {
        auto* root = engine::GameObject::Create("Probe");
        root->transform()->SetPosition({50, 0, 50});  // the template's own place is never used
        root->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
        root->AddComponent<WokenAt>();
        return root;
    });
    const engine::Quaternion turned = engine::math::Euler(0, 90, 0);
    Bytes posed = Head(0, 0x07);
    PutVec(posed, 3, 0, 4);
    PutRot(posed, turned.x * 0.999f, turned.y * 0.999f, turned.z * 0.999f, turned.w * 0.999f);
    Receive(Block20({{2, Table({{1, posed}, {2, At(0, -3, 0, 4)}})}}));
    auto* first = CopyOf(2, 1)->GetComponent<WokenAt>();
    EXPECT_EQ(first->position, Vector3(3, 0, 4));
    EXPECT_LT(engine::math::Angle(first->rotation, turned), 0.05f);
    auto* second = CopyOf(2, 2)->GetComponent<WokenAt>();
    EXPECT_EQ(second->position, Vector3(-3, 0, 4));
    EXPECT_LT(engine::math::Angle(second->rotation, engine::math::identity()), 0.01f) << "the template's facing";
}

// A member whose records are bad, and whose slot the relay blanks every other
// block (it sends a malformed table each second time), while its keys come and go.
TEST_F(ReceiverTest, AMembersWarningsAreLoggedOnceForAsLongAsItKeepsItsSlot) {
    auto bad = [](std::int32_t key) { return Table({{key, At(7, 0, 0, 0)}}); };
    for (int i = 0; i < 20; ++i) {
        Receive(Block20({{4, i % 2 ? Bytes(24, 0) : bad(i % 4 == 0 ? 1 : 2)}}));
        Step(1, 0.1f);
    }
    EXPECT_EQ(log().count("slot 4 key 1: template 7"), 1u);
    EXPECT_EQ(log().count("slot 4 key 2: template 7"), 1u);
    // The slot stays empty for longer: its member has gone, and the next one is reported afresh.
    for (int i = 0; i < 25; ++i) {
        Receive(Block20({}));
        Step(1, 0.1f);
    }
    Receive(Block20({{4, bad(1)}}));
    EXPECT_EQ(log().count("slot 4 key 1: template 7"), 2u);
}

// Each case starts from two copies in different slots and must leave none. The logged number is
// the count of tables found: 480 zero bytes split into twenty empty tables of 24 bytes each, while
// a block of one byte holds no table and logs 0.
TEST_F(ReceiverTest, EmptyBlocksAndTheEndOfARoomRemoveEveryCopy) {
    struct Case {
        const char* name;
        Bytes block;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"twenty empty tables", Bytes(480, 0), "20"},
        {"the one-byte end of the room", Bytes{0x00}, "0"},
        {"the start signal", Bytes{0x01}, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Receive(Block20({{0, Table({{1, At(0, 0, 0, 0)}})}, {5, Table({{2, At(0, 0, 0, 0)}})}}));
        ASSERT_EQ(CopyCount(), 2u);
        log().clear();
        Receive(c.block);
        EXPECT_EQ(CopyCount(), 0u);
        EXPECT_EQ(log().messages(engine::LogType::Log).back(), c.logged);
        Step();
    }
}

// The flag bits as used here: 0x01 shows the copy, 0x02 brings a position, 0x04 and 0x08 together
// a rotation and a scale, 0x10 a velocity and an angular velocity. A field whose bit is clear
// takes no bytes in the record and keeps its old value on the copy.
TEST_F(ReceiverTest, FlagBitsChooseWhatARecordSets) {
    Receive(Block20({{0, Table({{1, At(0, 1, 1, 1)}})}}));
    engine::GameObject* copy = CopyOf(0, 1);
    ASSERT_NE(copy, nullptr);
    const engine::Quaternion turned = engine::math::Euler(0, 90, 0);
    copy->transform()->SetRotation(turned);
    copy->transform()->SetLocalScale({2, 2, 2});

    // Position only: rotation and scale stay.
    Receive(Block20({{0, Table({{1, At(0, 5, 0, 0)}})}}));
    EXPECT_EQ(copy->transform()->position(), Vector3(5, 0, 0));
    EXPECT_LT(engine::math::Angle(copy->transform()->rotation(), turned), 0.01f);
    EXPECT_EQ(copy->transform()->localScale(), Vector3(2, 2, 2));

    // Flag byte 0: hidden, nothing else changes.
    Receive(Block20({{0, Table({{1, Head(0, 0x00)}})}}));
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_EQ(copy->transform()->position(), Vector3(5, 0, 0));

    // Everything: shown, posed (the 0.999 factor normalised away), scaled, moving.
    Bytes all = Head(0, 0x1F);
    PutVec(all, 1, 2, 3);
    // A turn of 90 degrees about y is (0, sin 45, 0, cos 45), and sqrt(0.5) is both of those
    // values. The factor gives the quaternion a length of 0.999, which the length check below
    // would reject at its tolerance of 0.00001.
    const float h = std::sqrt(0.5f) * 0.999f;
    PutRot(all, 0, h, 0, h);
    PutVec(all, 1, 3, 1);
    PutVec(all, 0, 0, 4);
    PutVec(all, 0, 1, 0);
    Receive(Block20({{0, Table({{1, all}})}}));
    EXPECT_TRUE(copy->activeSelf());
    EXPECT_EQ(copy->transform()->position(), Vector3(1, 2, 3));
    EXPECT_LT(engine::math::Angle(copy->transform()->rotation(), turned), 0.05f);
    EXPECT_NEAR(glm::length(glm::vec4(copy->transform()->rotation().x, copy->transform()->rotation().y,
                                      copy->transform()->rotation().z, copy->transform()->rotation().w)),
                1.0f, 1e-5f);
    EXPECT_EQ(copy->transform()->localScale(), Vector3(1, 3, 1));
    auto* body = copy->GetComponent<engine::Rigidbody>();
    EXPECT_EQ(body->velocity(), Vector3(0, 0, 4)) << "velocities are applied as received";
    EXPECT_EQ(body->angularVelocity(), Vector3(0, 1, 0));
}

class TruckReceiverTest : public ReceiverTest {
protected:
    // Builds truck data that fits the template: slot 0 is the wheel variant, and wheel i is placed
    // at (i, 0.5, 2), so wheel 1 is expected at (1, 0.5, 2).
    TruckBlock Block(std::uint8_t wheelVariant = 0) {
        TruckBlock t;
        t.slots[0] = wheelVariant;
        for (int i = 0; i < truckSpec.wheels; ++i) t.wheels.push_back({float(i), 0.5f, 2.0f});
        return t;
    }
    // The model names on a kind's first mount.
    static std::vector<std::string> Fitted(engine::GameObject* copy, AccessoryKind k) {
        auto* code = copy->GetComponent<CarCode>();
        const auto& row = CarCode::Row(k);
        engine::Transform* mount =
            row.isArray() ? (code->_position.*row.mounts)[0].get() : (code->_position.*row.mount).get();
        std::vector<std::string> out;
        // A replaced model is marked at once but stays a child until the frame ends. Leaving it
        // out gives the same answer before and after a Step.
        for (auto* c : mount->children())
            if (!c->gameObject()->markedForDestroy()) out.push_back(c->gameObject()->name());
        return out;
    }
};

// Two records for the same key differ in variants, colour, wheels and lamps. The first one dresses
// the copy; the second may move wheels and switch lamps, but the fitted models and the colour must
// stay.
TEST_F(TruckReceiverTest, ATruckIsDressedOnceWhileItsWheelsAndLightsFollowEveryRecord) {
    TruckBlock first = Block(2);
    first.slots[static_cast<std::size_t>(*varnel::SlotOf(AccessoryKind::Egzoz))] = 1;
    first.slots[static_cast<std::size_t>(*varnel::SlotOf(AccessoryKind::Police))] = 2;
    // The packed value holds the colour and, in its low bits, a material id. The sender's id must
    // not pick a material here, so the name check below expects the truck's own body material.
    first.mat = CarCode::ulongcolor(engine::Color(0.5f, 0.25f, 1.0f, 1.0f)) | 999999u;  // the peer's own material id
    first.words = {0b010};
    Receive(Block20({{4, Table({{9, TruckRecord(1, first)}})}}));
    engine::GameObject* copy = CopyOf(4, 9);
    ASSERT_NE(copy, nullptr);
    auto* code = copy->GetComponent<CarCode>();
    EXPECT_TRUE(code->init);
    EXPECT_EQ(Fitted(copy, AccessoryKind::Wheel), std::vector<std::string>{"Wheel2(Clone)"});
    EXPECT_EQ(Fitted(copy, AccessoryKind::Egzoz), std::vector<std::string>{"Egzoz1(Clone)"});
    EXPECT_EQ(Fitted(copy, AccessoryKind::Police), std::vector<std::string>{"Police2(Clone)"});
    EXPECT_EQ(Fitted(copy, AccessoryKind::Plack), std::vector<std::string>{"Plack0(Clone)"});
    // The colour is the peer's, on a copy of this truck's own body material.
    auto* cab = copy->transform()->Find("Cab")->gameObject()->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(cab->sharedMaterial(), mats.body);
    EXPECT_EQ(cab->sharedMaterial()->name(), mats.body->name());
    // A blue of 1.0 comes back from the packed form as 254/256, about 0.992.
    EXPECT_NEAR(cab->sharedMaterial()->color.b, 254.0f / 256.0f, 1e-6f);
    EXPECT_EQ(mats.body->color, engine::Color::white()) << "the shared material is untouched";
    // Wheel models placed, lights switched; the lit lamp is 4 m from the camera.
    auto* wheel = code->_position.Wheelsposition[1]->GetChild(1);  // the fitted model, after the old one
    EXPECT_EQ(wheel->position(), Vector3(1, 0.5f, 2));
    std::vector<float> intensities, flares;
    for (auto& l : code->_lensFlare) {
        intensities.push_back(l->intensity);
        flares.push_back(l->GetComponent<engine::LensFlare>()->brightness);
    }
    // Bit k of the word lights lamp k, so 0b010 lights the middle one. Its flare at 4 m is 1/4 =
    // 0.25.
    EXPECT_EQ(intensities, (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(flares, (std::vector<float>{0, 0.25f, 0}));
    Step();

    // Other slots and colours later change nothing on this copy; wheels and lights still follow.
    TruckBlock later = Block(1);
    later.mat = CarCode::ulongcolor(engine::Color(0, 0, 0, 1)) | 5u;
    later.wheels[1] = {7, 0.5f, 2};
    later.words = {0b101};
    Receive(Block20({{4, Table({{9, TruckRecord(1, later)}})}}));
    Step();
    EXPECT_EQ(Fitted(copy, AccessoryKind::Wheel), std::vector<std::string>{"Wheel2(Clone)"});
    EXPECT_NEAR(cab->sharedMaterial()->color.b, 254.0f / 256.0f, 1e-6f);
    // The Step has destroyed the replaced model, so the fitted one has moved from child 1 to child
    // 0.
    EXPECT_EQ(code->_position.Wheelsposition[1]->GetChild(0)->position(), Vector3(7, 0.5f, 2));
    intensities.clear();
    for (auto& l : code->_lensFlare) intensities.push_back(l->intensity);
    EXPECT_EQ(intensities, (std::vector<float>{1, 0, 1}));
}

// A flare that fades with distance has no finite value at distance 0. With the camera placed on
// the lamps, the brightness must stop at 1.
TEST_F(TruckReceiverTest, ALampAtTheViewerShinesFullyInsteadOfInfinitely) {
    engine::Camera::main()->transform()->SetPosition({0, 0, 4});  // where every lamp of a copy at the origin sits
    TruckBlock t = Block();
    t.words = {0b111};
    Receive(Block20({{0, Table({{1, TruckRecord(1, t)}})}}));
    for (auto& l : CopyOf(0, 1)->GetComponent<CarCode>()->_lensFlare)
        EXPECT_EQ(l->GetComponent<engine::LensFlare>()->brightness, 1.0f);
}

// One word serves 31 lamps, so lamp k is bit k % 31 of word k / 31. Lamp 30 is bit 30 of word 0;
// lamp 32 is bit 1 of word 1, since 32 - 31 = 1. Forty lamps therefore need two words.
TEST_F(TruckReceiverTest, LightsPastTheThirtyFirstTakeTheNextWord) {
    truckSpec.key = "net/truck40";
    truckSpec.lights = 40;
    host->basesGs[1] = TruckTemplate(truckSpec, mats);
    TruckBlock t = Block();
    t.words = {1u << 30, 1u << 1};  // the 31st lamp, then the 33rd
    Receive(Block20({{0, Table({{1, TruckRecord(1, t)}})}}));
    const auto& lamps = CopyOf(0, 1)->GetComponent<CarCode>()->_lensFlare;
    ASSERT_EQ(lamps.size(), 40u);
    for (std::size_t k = 0; k < lamps.size(); ++k)
        EXPECT_EQ(lamps[k]->intensity, (k == 30 || k == 32) ? 1.0f : 0.0f) << "lamp " << k;
}

// The template carries a LocalOBJ, so its copy has one too. That component must know it sits on a
// copy, or the host would send a peer's object back as its own.
TEST_F(ReceiverTest, ACopyOfAReplicatedTemplateNeverSendsARecordOfItsOwn) {
    host->basesGs[0] = PlainTemplate("net/replicated", true, true);
    const std::int32_t nextKey = varnel::LocalOBJ::nextKey();
    Receive(Block20({{2, Table({{1, At(0, 0, 0, 0)}})}}));
    ASSERT_NE(CopyOf(2, 1), nullptr);
    auto* rec = CopyOf(2, 1)->GetComponent<varnel::LocalOBJ>();
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->isCopy());
    Step(3);
    EXPECT_TRUE(host->MainManger.GetEnumerator().empty());
    EXPECT_EQ(varnel::LocalOBJ::nextKey(), nextKey) << "a copy takes no key";
}

// One bad record from a peer: skipped alone, reported once, while the rest of
// its table, the other slots and the removal of stale copies still apply.
TEST_F(TruckReceiverTest, AHostileRecordIsSkippedAloneAndReportedOnce) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Bytes noBody = Head(2, 0x13);
    PutVec(noBody, 0, 0, 0);
    PutVec(noBody, 0, 0, 0);
    PutVec(noBody, 0, 0, 0);
    TruckBlock badVariant = Block();
    badVariant.slots[static_cast<std::size_t>(*varnel::SlotOf(AccessoryKind::Plack))] = 200;
    TruckBlock fewWheels = Block();
    fewWheels.wheels.pop_back();
    struct Case {
        const char* name;
        Bytes record;
        bool copyMade;  // a copy exists for the bad key afterwards
        const char* warning;
        bool known = false;  // the key has a copy (at 1, 1, 1) before the bad record comes
    };
    const std::vector<Case> cases = {
        {"three bytes", Bytes{1, 0, 0}, false, "a record of 3 bytes"},
        {"flags announce more than is there", Head(0, 0x07), false,
         "shorter than its flags"},
        {"template out of range", At(7, 0, 0, 0), false, "template 7 is not in the template list (3 templates)"},
        {"negative template", At(-1, 0, 0, 0), false, "template -1"},
        {"velocities for a copy without a body", noBody, false, "has no Rigidbody"},
        {"variant the truck does not have", TruckRecord(1, badVariant), true, "Plack variant 200"},
        {"fewer wheel poses than the copy has wheels", TruckRecord(1, fewWheels), true, "does not fit 4 wheels"},
        {"a new key without a position", Head(0, 0x01), false, "a record without a finite position makes no copy"},
        {"a new key at a position that is not a number", At(0, nan, 0, 0), false,
         "a record without a finite position makes no copy"},
        {"a known key at a position that is not a number", At(0, nan, 0, 0), true, "not finite", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Before: a copy in slot 5 that will go stale, and a good neighbour in slot 6.
        std::map<std::int32_t, Bytes> before = {{50, At(0, 0, 0, 0)}};
        if (c.known) before[1] = At(0, 1, 1, 1);
        Receive(Block20({{5, Table(before)}, {6, Table({{60, At(0, 0, 0, 0)}})}}));
        engine::GameObject* stale = CopyOf(5, 50);
        ASSERT_NE(stale, nullptr);
        log().clear();
        const Bytes block = Block20({{5, Table({{1, c.record}, {2, At(0, 9, 9, 9)}})},
                                     {6, Table({{60, At(0, 6, 6, 6)}})}});
        Receive(block);
        Receive(block);
        EXPECT_EQ(CopyOf(5, 1) != nullptr, c.copyMade);
        ASSERT_NE(CopyOf(5, 2), nullptr) << "the next record of the same table";
        EXPECT_EQ(CopyOf(5, 2)->transform()->position(), Vector3(9, 9, 9));
        EXPECT_EQ(CopyOf(6, 60)->transform()->position(), Vector3(6, 6, 6)) << "another slot";
        EXPECT_EQ(CopyOf(5, 50), nullptr) << "the stale copy is still removed";
        EXPECT_EQ(log().count(c.warning), 1u) << "reported once, not every frame";
        if (c.copyMade) {
            const Vector3 p = CopyOf(5, 1)->transform()->position();
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            if (c.known) {
                EXPECT_EQ(p, Vector3(1, 1, 1)) << "the field that is not a number is dropped alone";
            }
        }
        Receive(Bytes{0});
        Step();
    }
}

TEST_F(ReceiverTest, HostileBlocks) {
    Receive(Block20({{0, Table({{1, At(0, 1, 1, 1)}})}}));
    engine::GameObject* copy = CopyOf(0, 1);
    ASSERT_NE(copy, nullptr);

    // A negative length in a table header: the split fails and the block is dropped whole.
    Bytes negative(24, 0);
    negative[0] = 0xFB, negative[1] = negative[2] = negative[3] = 0xFF;
    Receive(negative);
    EXPECT_EQ(CopyOf(0, 1), copy);

    // Entries that are not (integer key, byte block) are skipped; a copy whose key now
    // carries something else goes as stale.
    varnel::Brennix odd;
    odd.addobj(std::string("text key"), At(0, 0, 0, 0), false);
    odd.addobj(std::int32_t{1}, std::int32_t{5}, false);
    Receive(Block20({{0, odd.bin()}}));
    EXPECT_EQ(CopyOf(0, 1), nullptr);
    EXPECT_EQ(CopyCount(), 0u);

    // More than 20 tables: the first 20 are the slots, the rest is ignored.
    Bytes many = Block20({{19, Table({{3, At(0, 0, 0, 0)}})}});
    const Bytes extra = Table({{4, At(0, 0, 0, 0)}});
    for (int i = 0; i < 5; ++i) many.insert(many.end(), extra.begin(), extra.end());
    Receive(many);
    EXPECT_NE(CopyOf(19, 3), nullptr);
    EXPECT_EQ(CopyCount(), 1u);
    EXPECT_EQ(log().count("only the first 20 slots"), 1u);

    // A slot table of 300 records: 256 copies and one warning.
    std::map<std::int32_t, Bytes> crowd;
    for (int k = 0; k < 300; ++k) crowd[k] = At(0, static_cast<float>(k), 0, 0);
    const Bytes crowded = Block20({{7, Table(crowd)}});
    Receive(crowded);
    Receive(crowded);
    EXPECT_EQ(host->OnlineObjs[7].size(), 256u);
    EXPECT_EQ(log().count("only the first 256 are applied"), 1u);
}

// An empty block normally removes the copies. Without a camera the receiver must stop before that
// step, so the copy from the first block survives.
TEST_F(ReceiverTest, WithoutACameraTheBlockIsReportedAndNothingChanges) {
    Receive(Block20({{0, Table({{1, At(0, 1, 1, 1)}})}}));
    engine::DestroyImmediate(engine::Camera::main()->gameObject());
    Receive(Block20({}));
    EXPECT_NE(CopyOf(0, 1), nullptr);
    EXPECT_TRUE(log().contains("no camera renders the scene"));
}

}  // namespace
