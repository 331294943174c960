// The replicated-object record and its sender, and a truck's record read back
// by another device's receiver.

#include "game/net/Record.h"
#include "tests/game/net/NetFixture.h"

namespace {

using namespace net_fixture;
using engine::Vector3;

// Checks the bytes a replicated object writes about itself, and what a receiving world makes of
// them. Each test builds objects from templates, calls BuildRecord or reads the controller's
// table, and compares slices of the result with bytes put together by hand. The last test feeds a
// truck's record back into the same controller as if it came from another device, then inspects
// the copy.
class LocalOBJTest : public NetWorld {
protected:
    // A plain object with a record of the given settings (set before it wakes, as a scene sets them).
    varnel::LocalOBJ* Plain(bool pos, bool rot, bool scale, bool body, bool car, bool withBody = true) {
        // The key spells out all six settings, so two different combinations cannot ask for the
        // same template.
        const std::string key = "net/plain" + std::to_string(pos) + std::to_string(rot) + std::to_string(scale) +
                                std::to_string(body) + std::to_string(car) + std::to_string(withBody);
        auto* templ = engine::World::Get().Template(key, [=] {
            auto* go = engine::GameObject::Create("Thing");
            if (withBody) go->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
            auto* rec = go->AddComponent<varnel::LocalOBJ>();
            // Four different bytes make the byte order visible: the head is little-endian, so a
            // record starts 04 03 02 01.
            rec->basegobj = 0x01020304;
            rec->sendpos = pos, rec->sendrot = rot, rec->sendscale = scale, rec->sendrigidbody = body;
            rec->isthatcar = car;
            return go;
        });
        return engine::Instantiate(templ)->GetComponent<varnel::LocalOBJ>();
    }
    // Gives empty bytes when the key holds something other than a block, so a missing entry shows
    // up as a size of 0 instead of an exception.
    Bytes Entry(const varnel::LocalOBJ* rec) {
        const auto v = host->MainManger[rec->objin];
        const auto* b = std::get_if<varnel::Brennix::Block>(&v);
        return b ? *b : Bytes{};
    }
    static Bytes Vec(float x, float y, float z) {
        Bytes b;
        PutVec(b, x, y, z);
        return b;
    }
    // The range must lie inside b, because nothing is checked here. Callers establish the record's
    // size first.
    static Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
        return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
};

// The head takes 5 bytes, then each chosen part follows in a fixed order: position 12, rotation 8,
// scale 12, velocities 24, truck block. Each part also sets its own flag bit on top of 0x01.
// Position and rotation together give 5 + 12 + 8 = 25 bytes and flags 0x01 + 0x02 + 0x04 = 0x07.
TEST_F(LocalOBJTest, SettingsChooseTheRecordsParts) {
    struct Case {
        const char* name;
        bool pos, rot, scale, body, car;
        std::size_t size;
        std::uint8_t flags;
    };
    // In the truck case 17 is head plus position, 26 is ten slot bytes plus two 8-byte colour
    // codes, and 4 is a single light word. There are no wheel poses, since the object has no
    // wheels.
    const std::vector<Case> cases = {
        {"nothing", false, false, false, false, false, 5, 0x01},
        {"position", true, false, false, false, false, 17, 0x03},
        {"position and rotation", true, true, false, false, false, 25, 0x07},
        {"scale", false, false, true, false, false, 17, 0x09},
        {"velocities", false, false, false, true, false, 29, 0x11},
        {"a truck block straight after the pose", true, false, false, false, true, 17 + 26 + 4, 0x23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        varnel::LocalOBJ* rec = Plain(c.pos, c.rot, c.scale, c.body, c.car);
        rec->transform()->SetPosition({1.5f, -2, 3});
        rec->transform()->SetLocalScale({2, 2, 2});
        rec->GetComponent<engine::Rigidbody>()->SetVelocity({3, 6, -9});
        const Bytes r = rec->BuildRecord();
        // Fatal on purpose: the slices below would run past the end of a shorter record.
        ASSERT_EQ(r.size(), c.size);
        EXPECT_EQ(Get32(r, 0), 0x01020304u);
        EXPECT_EQ(r[4], c.flags);
        // Walks through the record part by part, moving on only for the parts this case has
        // switched on.
        std::size_t at = 5;
        if (c.pos) {
            EXPECT_EQ(Slice(r, at, 12), Vec(1.5f, -2, 3));
            at += 12;
        }
        if (c.rot) {
            Bytes expected;
            // With w = 0.999 the code is 222, 255, just below the top code 255, 255 that stands
            // for 1.
            PutRot(expected, 0, 0, 0, 0.999f);  // the identity, scaled to stay inside the codes' range
            EXPECT_EQ(Slice(r, at, 8), expected);
            at += 8;
        }
        if (c.scale) {
            EXPECT_EQ(Slice(r, at, 12), Vec(2, 2, 2));
            at += 12;
        }
        if (c.body) {
            EXPECT_EQ(Slice(r, at, 12), Vec(1, 2, -3)) << "velocity divided by 3";
            // Steps over the whole 24-byte part, of which the first 12 bytes were compared.
            at += 24;
        }
        if (c.car) {
            // The object has no CarCode, so both the slots and the colour codes are expected to be
            // zero.
            EXPECT_EQ(Slice(r, at, 26), Bytes(26, 0)) << "the truck block follows the last pose part";
        }
        engine::DestroyImmediate(rec->gameObject());
    }
}

TEST_F(LocalOBJTest, ATrucksBlockCarriesSlotsColoursWheelPosesAndLightWords) {
    struct Case {
        int lights;
        std::vector<int> lit;
        std::vector<std::uint32_t> words;
        std::vector<int> hidden = {};  // lit lamps whose objects are not active (off on the wire)
    };
    const std::vector<Case> cases = {
        {0, {}, {0}},
        {3, {1}, {0x00000002}},
        {3, {0, 1, 2}, {0x00000005}, {1}},
        {31, {}, {0x7FFFFFFF}},
        {32, {}, {0x7FFFFFFF, 0x00000001}},
    };
    Materials mats;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lights) + " lights");
        TruckSpec spec;
        spec.key = "net/sender" + std::to_string(c.lights) + "-" + std::to_string(c.hidden.size());
        spec.lights = c.lights;
        auto* truck = engine::Instantiate(TruckTemplate(spec, mats));
        auto* code = truck->GetComponent<CarCode>();
        auto* rec = truck->GetComponent<varnel::LocalOBJ>();
        rec->sendscale = true;
        code->ActiveWheelOnThisCar(2);
        code->ActiveEgzozOnThisCar(1);
        code->ActivePlackOnThisCar(1);  // also takes the colour codes
        ASSERT_EQ(rec->_lensFlare.size(), static_cast<std::size_t>(c.lights));
        for (std::size_t k = 0; k < rec->_lensFlare.size(); ++k)
            rec->_lensFlare[k]->intensity = (c.lit.empty() && c.lights >= 31) ? 2.0f : 0.0f;
        for (int k : c.lit) rec->_lensFlare[static_cast<std::size_t>(k)]->intensity = 0.5f;
        for (int k : c.hidden) rec->_lensFlare[static_cast<std::size_t>(k)]->gameObject()->SetActive(false);

        const Bytes r = rec->BuildRecord();
        EXPECT_EQ(r.size(), 5 + 12 + 8 + 12 + 24 + varnel::record::TruckBlockSize(4, static_cast<std::size_t>(c.lights)));
        if (c.lights == 31) {
            EXPECT_EQ(r.size(), 171u);
        }
        const std::size_t b = 5 + 12 + 8 + 12 + 24;
        Bytes slots(10, 0);
        slots[0] = 2;
        slots[static_cast<std::size_t>(*varnel::SlotOf(AccessoryKind::Egzoz))] = 1;
        slots[static_cast<std::size_t>(*varnel::SlotOf(AccessoryKind::Plack))] = 1;
        EXPECT_EQ(Slice(r, b, 10), slots);
        Bytes codes;
        Put64(codes, CarCode::ColourCodeOf(mats.body));
        Put64(codes, CarCode::ColourCodeOf(mats.glass));
        EXPECT_EQ(Slice(r, b + 10, 16), codes);
        // Wheel mount i sits at x = i; its fitted model there, unrotated.
        for (int i = 0; i < 4; ++i) {
            Bytes pose = Vec(static_cast<float>(i), 0, 0);
            PutRot(pose, 0, 0, 0, 1);
            EXPECT_EQ(Slice(r, b + 26 + 20 * static_cast<std::size_t>(i), 20), pose) << "wheel " << i;
        }
        std::vector<std::uint32_t> words;
        for (std::size_t at = b + 26 + 80; at < r.size(); at += 4) words.push_back(Get32(r, at));
        EXPECT_EQ(words, c.words);
        engine::DestroyImmediate(truck);
    }
}

TEST_F(LocalOBJTest, TheEntryFollowsTheComponentsLife) {
    varnel::LocalOBJ* a = Plain(true, false, false, false, false);
    varnel::LocalOBJ* b = Plain(true, false, false, false, false);
    EXPECT_EQ(b->objin, a->objin + 1) << "consecutive keys";
    // Checked before any frame has run, so the entry must come from creation and not from the
    // start step. 17 is head plus position.
    ASSERT_EQ(Entry(a).size(), 17u) << "added when created";

    // When it starts, the record takes in what changed since it was created.
    a->transform()->SetPosition({1, 0, 0});
    Step();
    EXPECT_EQ(Slice(Entry(a), 5, 12), Vec(1, 0, 0));

    // No session yet: the frames leave the record alone, even once a room frame was received.
    a->transform()->SetPosition({4, 0, 0});
    Step(2);
    host->reciver(Block20({}));
    Step(2);
    EXPECT_EQ(Slice(Entry(a), 5, 12), Vec(1, 0, 0));

    // Enabling and disabling rewrite it; disabled, the object still counts as there.
    a->SetEnabled(false);
    EXPECT_EQ(Slice(Entry(a), 5, 12), Vec(4, 0, 0));
    EXPECT_EQ(Entry(a)[4], 0x03);
    a->transform()->SetPosition({5, 0, 0});
    a->SetEnabled(true);
    EXPECT_EQ(Slice(Entry(a), 5, 12), Vec(5, 0, 0));
    // Lists the keys in table order, which is what shows that a rewritten entry has moved.
    auto keys = [&] {
        std::vector<std::int32_t> out;
        for (const auto& [k, v] : host->MainManger.GetEnumerator()) out.push_back(std::get<std::int32_t>(k));
        return out;
    };
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{b->objin, a->objin})) << "a rewrite moves the entry to the end";

    // Destroyed: the entry goes.
    const std::int32_t key = a->objin;
    engine::Destroy(a->gameObject());
    Step();
    EXPECT_EQ(keys(), std::vector<std::int32_t>{b->objin});
    // Looking up an absent key gives the variant's first alternative, not an error.
    EXPECT_EQ(host->MainManger[key].index(), 0u);
}

TEST_F(LocalOBJTest, WithoutAControllerOrABodyNothingIsWritten) {
    // Asks for velocities on an object without a Rigidbody: the table stays empty and the log says
    // why.
    varnel::LocalOBJ* noBody = Plain(false, false, false, true, false, false);
    EXPECT_TRUE(host->MainManger.GetEnumerator().empty());
    EXPECT_TRUE(log().contains("has no Rigidbody"));
    (void)noBody;

    // The controller has to be gone before the next component is created, hence the immediate
    // destroy. The host pointer must not be used after this.
    engine::DestroyImmediate(host->gameObject());
    auto* go = engine::GameObject::Create("Alone");
    go->AddComponent<varnel::LocalOBJ>();
    Step();
    EXPECT_EQ(go->GetComponent<varnel::LocalOBJ>(), nullptr) << "removed at the end of the frame";
}

TEST_F(LocalOBJTest, AnotherDeviceDressesAndPosesItsCopyFromTheRecord) {
    Materials senderMats, receiverMats;
    // The sender's body material gets its own colour while the receiver's keeps its default, so a
    // match on the copy has to come through the record.
    senderMats.body->color = engine::Color(0.2f, 0.6f, 1.0f, 1);
    TruckSpec copySpec;
    copySpec.key = "net/copy";
    // The copy's template carries no sender of its own, so a received truck does not add a record
    // to the table.
    copySpec.record = false;
    host->basesGs = {TruckTemplate(copySpec, receiverMats)};

    auto* truck = engine::Instantiate(TruckTemplate(TruckSpec{}, senderMats));
    truck->transform()->SetPositionAndRotation({10, 0, 20}, engine::math::Euler(0, 45, 0));
    auto* code = truck->GetComponent<CarCode>();
    code->ActiveWheelOnThisCar(1);
    code->ActivePoliceOnThisCar(2);
    code->ActivetopyOnThisCar(2);  // takes the colour codes
    auto* rec = truck->GetComponent<varnel::LocalOBJ>();
    rec->_lensFlare[2]->intensity = 1;
    Step();

    // The record as another device receives it in slot 2.
    host->reciver(Block20({{2, Table({{rec->objin, rec->BuildRecord()}})}}));
    engine::GameObject* copy = CopyOf(2, rec->objin);
    ASSERT_NE(copy, nullptr);
    Step();
    EXPECT_EQ(copy->transform()->position(), Vector3(10, 0, 20));
    // Position travels as raw floats and is compared exactly. Rotation goes through two-byte
    // codes, so a small angle is allowed.
    EXPECT_LT(engine::math::Angle(copy->transform()->rotation(), truck->transform()->rotation()), 0.1f);
    auto* copyCode = copy->GetComponent<CarCode>();
    EXPECT_EQ(copyCode->_position.Wheelsposition[3]->GetChild(0)->gameObject()->name(), "Wheel1(Clone)");
    EXPECT_EQ(copyCode->_position.Policeposition->GetChild(0)->gameObject()->name(), "Police2(Clone)");
    EXPECT_EQ(copyCode->_position.topysposition[0]->GetChild(0)->gameObject()->name(), "topy2(Clone)");
    EXPECT_LT(engine::math::Distance(copyCode->_position.Wheelsposition[3]->GetChild(0)->position(),
                                     code->_position.Wheelsposition[3]->GetChild(0)->position()),
              1e-4f);
    auto* cab = copy->transform()->Find("Cab")->gameObject()->GetComponent<engine::MeshRenderer>();
    // The expected value takes the same trip through the colour code as the sent one, so what
    // packing rounds off does not count as a difference.
    EXPECT_NEAR(cab->sharedMaterial()->color.g, CarCode::colorulong(CarCode::ulongcolor(senderMats.body->color)).g,
                1e-6f);
    std::vector<float> lit;
    for (auto& l : copyCode->_lensFlare) lit.push_back(l->intensity);
    // Only lamp 2 was lit, which makes the light word 0x00000004. One bit per lamp says on or off,
    // and the copy shows on as intensity 1.
    EXPECT_EQ(lit, (std::vector<float>{0, 0, 1}));
}

}  // namespace
