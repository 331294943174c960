/*
 * Runs the player's side of a room: Update() steps the session and hosting, and blocks that arrive
 * through Invoke() become live copies of the other members' objects. A block is split into one
 * table per slot, and each record in a table makes, moves, dresses or hides one copy kept in
 * OnlineObjs under its slot and key. Joining happens on a separate thread, which hands the
 * finished session over through the Shared state; that state is reference-counted so that the
 * thread can outlast this controller. The join and host buttons just set flags, and Update() acts
 * on them in the next frame. When the room goes, DriveSession() brings the remaining copies to a
 * stop.
 */
#include "game/net/localhost.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <mutex>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/core/Platform.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Screen.h"
#include "game/cargo/FreePlace.h"
#include "game/garage/CarCode.h"
#include "game/net/Hosting.h"
#include "game/net/LocalOBJ.h"
#include "game/net/Record.h"
#include "game/net/RoomProtocol.h"
#include "game/net/UserM.h"

namespace varnel {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads four bytes, lowest first: 01 02 00 00 gives 1 + 2 * 256 = 513. Each byte is widened to
// unsigned before its shift, so a top byte of 0x80 or more does not run into a sign bit. The
// caller must have checked that the bytes are there.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The low half comes first, in the same byte order as U32.
std::uint64_t U64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(U32(p)) | static_cast<std::uint64_t>(U32(p + 4)) << 32;
}

// Checks neither the length nor the values: the caller makes sure the bytes exist and tests the
// result with Finite() before using it.
engine::Vector3 ReadVector(const std::uint8_t* p) {
    ObjBin::Vector3 v;
    v.bin(std::span<const std::uint8_t>(p, ObjBin::Vector3::size));
    return {v.x, v.y, v.z};
}

// A received rotation normalised; the identity for a zero rotation. The codes
// always decode to finite numbers.
engine::Quaternion ReadRotation(const std::uint8_t* p) {
    ObjBin::Quaternion q;
    q.bin(std::span<const std::uint8_t>(p, ObjBin::Quaternion::size));
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Written as a negated comparison so that a NaN length would take this way too. The bound is
    // the smallest normal float, which keeps the divisions below from running on a vanishing
    // length.
    if (!(len >= std::numeric_limits<float>::min())) return engine::math::identity();
    // The engine's constructor takes w first, unlike the x, y, z, w order used above.
    return engine::Quaternion(q.w / len, q.x / len, q.y / len, q.z / len);
}

bool Finite(const engine::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The model fitted on a mount: its first child not on its way out.
engine::Transform* FittedChild(engine::Transform* mount) {
    if (!mount) return nullptr;
    for (engine::Transform* c : mount->children())
        if (!c->gameObject()->markedForDestroy()) return c;
    return nullptr;
}

// Dressing order of the slots: wheels, then the slots the record has always
// carried in this order, then the rest.
constexpr std::array<std::size_t, kAccessorySlotCount> kDressOrder = {0, 4, 1, 3, 2, 5, 6, 7, 8, 9};

// A peer's colour code applied to one of the copy's own materials: the
// colour comes from the peer, the material is the copy's (instance ids are
// per process, so the peer's id names nothing here).
constexpr std::uint64_t kColourBits = 0xFFFFFFFF00000000ull;  // red, green, blue and alpha
constexpr std::uint64_t kInstanceIdBits = 0x7FFFFFFFull;
// Joins the upper 32 bits of the peer's code with the local material's id in the lower ones: peer
// 0x11223344000000AA and own id 0x55 give 0x1122334400000055. The mask on the id drops its top
// bit, and the cast widens a negative id, whose upper bits the mask also removes.
std::uint64_t LocalCode(std::uint64_t peer, const engine::MaterialPtr& own) {
    return (peer & kColourBits) | (static_cast<std::uint64_t>(own->GetInstanceID()) & kInstanceIdBits);
}

// A lit lamp of a copy, and the flare of a lamp at the viewer.
constexpr float kLitIntensity = 1.0f;
constexpr float kFullBrightness = 1.0f;

}  // namespace

// ------------------------------------------------------------------ receiver

void localhost::Invoke(const std::vector<std::uint8_t>& inner) { reciver(inner); }

// Applies one whole block. An exception derived from std::exception is logged here and goes no
// further; slots applied before it keep their new state and the rest keep their old copies.
void localhost::reciver(const std::vector<std::uint8_t>& obj) {
    try {
        up_ = true;
        engine::Camera* camera = engine::Camera::current();
        if (!camera) camera = engine::Camera::main();
        // Without a camera there is no viewer distance for the lamp flares, so the block is
        // dropped before any copy changes.
        if (!camera) throw std::runtime_error("localhost: no camera renders the scene");
        const engine::Vector3 viewer = camera->transform()->position();
        std::vector<Brennix> tables = Brennix::getArray(obj);
        if (tables.size() > static_cast<std::size_t>(kSlots)) {
            // The flag keeps a run of oversized blocks to one warning, and a block that fits arms
            // it again.
            if (!tooManyTables_)
                engine::Debug::LogWarning("localhost: a block of " + std::to_string(tables.size()) +
                                              " tables; only the first 20 slots are read",
                                          this);
            tooManyTables_ = true;
            tables.resize(static_cast<std::size_t>(kSlots));
        } else {
            tooManyTables_ = false;
        }
        // Marks the slots this block speaks for. A slot left unmarked loses its copies below, so a
        // block too short to hold a table clears the whole room.
        std::array<bool, kSlots> present{};
        if (obj.size() >= RoomProtocol::kEmptyTableSize && !tables.empty()) {
            std::uint32_t blank = 0;
            for (std::size_t s = 0; s < tables.size(); ++s) {
                present[s] = true;
                // Bit s stands for slot s, so a blank slot 3 sets the value 8.
                if (tables[s].keys().empty()) blank |= 1u << s;
                ApplySlot(static_cast<int>(s), tables[s], viewer);
            }
            if (tables.size() == static_cast<std::size_t>(kSlots)) {
                // Keeps the slots that were blank in every full block since tracking began. The
                // receiver's own slot is blanked in each block, while another member's slot drops
                // out once it carries a table: 0110 followed by 0100 leaves 0100, which is slot 2.
                blankSlots_ = slotsTracked_ ? (blankSlots_ & blank) : blank;
                slotsTracked_ = true;
                // Comes after the slots were applied, so the overlap test sees the copies where
                // this block puts them.
                GiveWayToEarlierTrucks();
            }
        } else {
            slotsTracked_ = false;  // the room ended: the next room's slot is learnt afresh
        }
        for (int s = 0; s < kSlots; ++s) {
            if (present[static_cast<std::size_t>(s)]) continue;
            auto& copies = OnlineObjs[static_cast<std::size_t>(s)];
            for (auto& [key, c] : copies) DestroyCopy(c);
            copies.clear();
            warnings_[static_cast<std::size_t>(s)] = SlotWarnings{};
        }
        // Tells DriveSession() that there may be copies in motion to stop once the room is gone.
        copiesMoving_ = true;
        engine::Debug::Log(std::to_string(tables.size()));
    } catch (const std::exception& e) {
        engine::Debug::Log(e.what());
    }
}

// Makes the slot's copies match its table. All known keys start as stale, each key found in the
// table is taken off that set, and what remains is destroyed: copies 1, 2, 3 and a table with 1
// and 3 remove copy 2. An empty or unreadable table therefore removes all the slot's copies.
void localhost::ApplySlot(int slot, const Brennix& table, const engine::Vector3& viewer) {
    const auto s = static_cast<std::size_t>(slot);
    auto& copies = OnlineObjs[s];
    SlotWarnings& warned = warnings_[s];
    std::set<std::int32_t> stale;
    for (const auto& [key, c] : copies) stale.insert(key);
    if (table.keys().empty()) {
        // A slot that stays empty has lost its member: a member that comes to it is reported afresh.
        const double now = engine::Time::unscaledTime;
        // A negative blankSince means the slot was not blank last time. Unscaled time keeps the
        // count independent of the game's time scale, and after the reset the count starts again
        // from now.
        if (warned.blankSince < 0) warned.blankSince = now;
        else if (now - warned.blankSince >= kSlotLeftAfter) warned = SlotWarnings{now};
    } else {
        warned.blankSince = -1;
        std::vector<Brennix::Entry> entries;
        try {
            entries = table.GetEnumerator();
        } catch (const std::exception& e) {
            // A table whose arrays disagree: nothing of it can be read.
            if (!warned.malformed)
                engine::Debug::LogWarning("localhost: slot " + std::to_string(slot) + " sent a malformed table: " +
                                              e.what(),
                                          this);
            warned.malformed = true;
            entries.clear();
        }
        // Limits how many objects one member can create here. Keys past the limit stay in the
        // stale set, so copies they had before are destroyed.
        if (entries.size() > kMaxEntriesPerSlot) {
            if (!warned.overfull)
                engine::Debug::LogWarning("localhost: slot " + std::to_string(slot) + " sent " +
                                              std::to_string(entries.size()) + " records; only the first " +
                                              std::to_string(kMaxEntriesPerSlot) + " are applied",
                                          this);
            warned.overfull = true;
            entries.resize(kMaxEntriesPerSlot);
        }
        for (const auto& [k, v] : entries) {
            const auto* key = std::get_if<std::int32_t>(&k);
            const auto* record = std::get_if<Brennix::Block>(&v);
            // An entry whose key is not a 32-bit integer or whose value is not a byte block is
            // passed over without a warning. If its integer key had a copy, that key stays stale
            // and the copy goes.
            if (!key || !record) continue;
            // Taken off before the record is applied, so a record that is then skipped leaves the
            // existing copy in place and does not remove it.
            stale.erase(*key);
            if (record->size() >= 4) engine::Debug::Log(std::to_string(static_cast<std::int32_t>(U32(record->data()))));
            ApplyRecord(slot, *key, *record, viewer);
        }
    }
    for (std::int32_t key : stale) {
        auto it = copies.find(key);
        if (it == copies.end()) continue;
        DestroyCopy(it->second);
        copies.erase(it);
    }
}

void localhost::WarnOnce(int slot, std::int32_t key, const std::string& what) {
    // insert() reports whether the key was new, so a key is reported once whatever is wrong with
    // it. A second, different problem under the same key stays silent until the slot's warnings
    // are reset.
    if (!warnings_[static_cast<std::size_t>(slot)].keys.insert(key).second) return;
    engine::Debug::LogWarning("localhost: slot " + std::to_string(slot) + " key " + std::to_string(key) + ": " + what,
                              this);
}

// Settles which of two trucks on the same spawn place has to move: the one whose member came
// later. A member in slot 3 yields to copies in slots 0 to 2 and leaves those from slot 3 up out
// of the test.
void localhost::GiveWayToEarlierTrucks() {
    const int own = ownSlot();
    if (own <= 0) return;  // the room's host came first; an unknown slot waits for the next block
    // The copies of later members do not count: they make way themselves.
    std::vector<engine::GameObject*> later;
    for (int s = own; s < kSlots; ++s)
        for (auto& [key, c] : OnlineObjs[static_cast<std::size_t>(s)])
            if (engine::GameObject* go = c.object.get()) later.push_back(go);
    for (LocalOBJ* rec : engine::FindObjectsOfType<LocalOBJ>()) {
        if (!rec->isthatcar || rec->isCopy()) continue;
        engine::GameObject* truck = rec->gameObject();
        engine::Transform* t = truck->transform();
        // A truck that has left its spawn point is the player's to drive and is not moved under
        // them, even when it overlaps a copy.
        if (engine::math::Distance(t->position(), rec->spawnPoint()) > kStillOnSpawn) continue;  // driven off
        if (!freeplace::Overlaps(truck, later)) continue;
        if (freeplace::MoveToFreePlace({truck}, t->right())) {
            // The spawn point follows the truck, because the distance test above measures from it
            // the next time a block arrives.
            rec->SetSpawnPoint(t->position());
            engine::Debug::Log("localhost: this device's truck made way for an earlier member's; it stands at " +
                               engine::fmt::Vec(t->position(), 2));
        }
    }
}

// Clears both speeds before putting each body to sleep, so that a body woken later does not carry
// on with its last motion.
void localhost::StopCopies() {
    for (auto& copies : OnlineObjs)
        for (auto& [key, c] : copies) {
            engine::GameObject* go = c.object.get();
            if (!go) continue;
            for (engine::Rigidbody* body : go->GetComponentsInChildren<engine::Rigidbody>(true)) {
                body->SetVelocity(engine::math::zero());
                body->SetAngularVelocity(engine::math::zero());
                body->Sleep();
            }
        }
}

// Leaves the map entry to the caller, as reciver() clears a whole slot and ApplySlot() erases
// single keys while walking its stale set.
void localhost::DestroyCopy(OnlineCopy& c) {
    if (engine::GameObject* go = c.object.get()) engine::Destroy(go);
    c.object = nullptr;
}

// Checks the sizes first, then finds or makes the copy, poses it and hands the remaining bytes to
// ApplyTruck. False means the record, or its truck part, was skipped.
bool localhost::ApplyRecord(int slot, std::int32_t key, const std::vector<std::uint8_t>& rec,
                            const engine::Vector3& viewer) {
    namespace r = record;
    if (rec.size() < r::kHeaderSize) {
        WarnOnce(slot, key, "a record of " + std::to_string(rec.size()) + " bytes is skipped");
        return false;
    }
    const std::int32_t basegobj = static_cast<std::int32_t>(U32(rec.data()));
    const std::uint8_t flags = rec[r::kFlagsAt];
    // A record without the Alive flag needs no more than its header, whatever its other flags say.
    // For a live one the flags determine the pose length, and checking it here lets CopyFor and
    // ApplyPose read without checks of their own.
    const std::size_t poseEnd = r::kHeaderSize + ((flags & r::Alive) ? r::PoseBytes(flags) : 0);
    if (rec.size() < poseEnd) {
        WarnOnce(slot, key, "a record shorter than its flags announce is skipped");
        return false;
    }
    engine::GameObject* copy = CopyFor(slot, key, basegobj, flags, rec);
    if (!copy) return false;
    // An object that is not alive at its owner is hidden and not destroyed, so the same dressed
    // copy can come back when the flag returns.
    copy->SetActive((flags & r::Alive) != 0);
    if (!(flags & r::Alive)) return true;
    const std::size_t truckAt = ApplyPose(slot, key, *copy, flags, rec);
    if (!(flags & r::Truck)) return true;
    // Whatever follows the pose belongs to the truck block; ApplyTruck judges whether its length
    // fits.
    return ApplyTruck(slot, key, *copy, std::span<const std::uint8_t>(rec).subspan(truckAt), viewer);
}

// Returns the copy for this key, making it from the template list at first sight. The tests come
// before Instantiate, so a record that fails one leaves no half-made object in the scene.
engine::GameObject* localhost::CopyFor(int slot, std::int32_t key, std::int32_t basegobj, std::uint8_t flags,
                                       const std::vector<std::uint8_t>& rec) {
    namespace r = record;
    auto& copies = OnlineObjs[static_cast<std::size_t>(slot)];
    auto it = copies.find(key);
    if (it != copies.end() && !it->second.object) {
        copies.erase(it);  // destroyed from outside: made again below
        it = copies.end();
    }
    engine::GameObject* templ = nullptr;
    // Filled inside the condition below, and only after the Alive and Position flags have shown
    // that the bytes hold a position.
    engine::Vector3 at;
    if (it == copies.end()) {
        if (basegobj < 0 || static_cast<std::size_t>(basegobj) >= basesGs.size() ||
            !(templ = basesGs[static_cast<std::size_t>(basegobj)].get())) {
            WarnOnce(slot, key, "template " + std::to_string(basegobj) + " is not in the template list (" +
                                    std::to_string(basesGs.size()) + " templates); no copy made");
            return nullptr;
        }
        // A copy is made where its object stands, never at its template's place, where it
        // could land on this device's own truck.
        if (!(flags & r::Alive) || !(flags & r::Position) || !Finite(at = ReadVector(rec.data() + r::kHeaderSize))) {
            WarnOnce(slot, key, "a record without a finite position makes no copy");
            return nullptr;
        }
    }
    // A record that moves a body needs one on its copy (checked on the template before a copy is made).
    if ((flags & r::Alive) && (flags & r::Velocities)) {
        // ApplyPose uses the body without a null test and relies on this check. For a new copy the
        // template is asked, for an old one the copy itself.
        engine::GameObject* holder = templ ? templ : it->second.object.get();
        if (!holder->GetComponent<engine::Rigidbody>()) {
            WarnOnce(slot, key, "the record sends velocities and its copy has no Rigidbody");
            return nullptr;
        }
    }
    // basegobj matters only when a copy is made; an existing copy keeps the template it came from.
    if (it != copies.end()) return it->second.object.get();
    // The rotation is read one vector past the header. That offset holds because a new copy has
    // been required to carry a position, which comes first.
    const engine::Quaternion facing = (flags & r::Rotation)
                                          ? ReadRotation(rec.data() + r::kHeaderSize + ObjBin::Vector3::size)
                                          : templ->transform()->rotation();
    engine::GameObject* made = nullptr;
    {
        LocalOBJ::CopyScope scope;
        made = engine::Instantiate(templ, at, facing);
    }
    if (!made) {
        WarnOnce(slot, key, "template " + std::to_string(basegobj) + " could not be copied");
        return nullptr;
    }
    // The mark lets GiveWayToEarlierTrucks tell a peer's truck from this device's own.
    for (LocalOBJ* l : made->GetComponentsInChildren<LocalOBJ>(true)) l->MarkCopy();
    copies.emplace(key, OnlineCopy{made, basegobj});
    return made;
}

// Walks the optional fields in their fixed order: position, rotation, scale, velocities. The
// returned offset is where a truck block begins. A value that is not finite leaves that property
// of the copy as it was.
std::size_t localhost::ApplyPose(int slot, std::int32_t key, engine::GameObject& copy, std::uint8_t flags,
                                 const std::vector<std::uint8_t>& rec) {
    namespace r = record;
    engine::Transform* t = copy.transform();
    std::size_t c = r::kHeaderSize;
    bool dropped = false;
    if (flags & r::Position) {
        const engine::Vector3 p = ReadVector(rec.data() + c);
        if (Finite(p)) t->SetPosition(p);
        else dropped = true;
        // Moves on even when the value was dropped; otherwise the fields after it would be read
        // from the wrong bytes.
        c += ObjBin::Vector3::size;
    }
    if (flags & r::Rotation) {
        t->SetRotation(ReadRotation(rec.data() + c));
        c += ObjBin::Quaternion::size;
    }
    if (flags & r::Scale) {
        const engine::Vector3 s = ReadVector(rec.data() + c);
        if (Finite(s)) t->SetLocalScale(s);
        else dropped = true;
        c += ObjBin::Vector3::size;
    }
    if (flags & r::Velocities) {
        // Not null here, since CopyFor turns away a record with velocities when the copy has no
        // Rigidbody.
        auto* body = copy.GetComponent<engine::Rigidbody>();
        const engine::Vector3 v = ReadVector(rec.data() + c);
        const engine::Vector3 w = ReadVector(rec.data() + c + ObjBin::Vector3::size);
        if (Finite(v)) body->SetVelocity(v);
        else dropped = true;
        if (Finite(w)) body->SetAngularVelocity(w);
        else dropped = true;
        c += 2 * ObjBin::Vector3::size;
    }
    if (dropped) WarnOnce(slot, key, "a number that is not finite was dropped");
    return c;
}

// Handles the part of a record that follows the pose: dressing on first use, then wheels, then
// lamps. A copy without a CarCode ignores the block and still counts as applied.
bool localhost::ApplyTruck(int slot, std::int32_t key, engine::GameObject& copy, std::span<const std::uint8_t> block,
                           const engine::Vector3& viewer) {
    namespace r = record;
    auto* code = copy.GetComponent<CarCode>();
    if (!code) return true;
    const std::size_t wheels = code->_position.Wheelsposition.size();
    const std::size_t lights = code->_lensFlare.size();
    // One pose per wheel mount, or none from a sender that has no wheel list.
    const std::size_t expected = r::TruckBlockSize(wheels, lights);
    // Two lengths are accepted: one with a pose for each wheel mount and one with no poses at all.
    // Any other length is refused, because the light words could not be located.
    const bool poses = block.size() == expected;
    if (!poses && block.size() != r::TruckBlockSize(0, lights)) {
        WarnOnce(slot, key, "a truck block of " + std::to_string(block.size()) + " bytes does not fit " +
                                std::to_string(wheels) + " wheels and " + std::to_string(lights) +
                                " lights (" + std::to_string(expected) + " bytes); skipped");
        return false;
    }
    // init is set once dressing succeeds, so a truck that could not be dressed is tried again with
    // its next record.
    if (!code->init && !DressOnce(slot, key, *code, block.data())) return false;
    // The light words follow the wheel poses, or the fixed part directly when no poses were sent.
    const std::size_t lightsAt = poses ? PoseWheels(slot, key, *code, block.data()) : r::kTruckFixedSize;
    SwitchLights(*code, block.data() + lightsAt, viewer);
    return true;
}

// Goes through the slots twice: the first pass checks every variant, the second fits them. A
// variant missing on this truck is thus found before anything has been fitted, and the truck is
// not left half dressed.
bool localhost::DressOnce(int slot, std::int32_t key, CarCode& code, const std::uint8_t* block) {
    namespace r = record;
    for (std::size_t s : kDressOrder) {
        const CarCode::KindRow& row = CarCode::Row(kSlotKinds[s]);
        const auto& models = code._model.*row.models;
        const std::size_t v = block[s];
        // With three models the valid variants are 0 to 2, so a 3 is refused; so is an index whose
        // entry holds no model.
        if (v >= models.size() || !models[v]) {
            WarnOnce(slot, key, std::string(KeyName(kSlotKinds[s])) + " variant " + std::to_string(v) +
                                    " is not on this truck (" + std::to_string(models.size()) +
                                    " variants); the truck part is skipped");
            return false;
        }
    }
    for (std::size_t s : kDressOrder) (code.*CarCode::Row(kSlotKinds[s]).fit)(block[s]);
    const std::uint64_t body = U64(block + r::kBodyColourAt);
    const std::uint64_t glass = U64(block + r::kGlassColourAt);
    try {
        // A code of 0 leaves the material alone, and so does a truck without that material.
        if (body != 0 && code.BodyMat) code.setmat(LocalCode(body, code.BodyMat));
        if (glass != 0 && code.GlassMat) code.setglassmat(LocalCode(glass, code.GlassMat));
    } catch (const std::exception&) {
        // A colour the copy cannot take leaves it in its own; it is dressed all the same.
    }
    // Set even when a colour was refused. From here on the variant and colour bytes of later
    // records are no longer read for this copy.
    code.init = true;
    return true;
}

std::size_t localhost::PoseWheels(int slot, std::int32_t key, CarCode& code, const std::uint8_t* block) {
    namespace r = record;
    std::size_t p = r::kTruckFixedSize;
    for (const auto& mount : code._position.Wheelsposition) {
        if (engine::Transform* wheel = FittedChild(mount.get())) {
            const engine::Vector3 pos = ReadVector(block + p);
            if (Finite(pos)) wheel->SetPosition(pos);
            else WarnOnce(slot, key, "a number that is not finite was dropped");
            wheel->SetRotation(ReadRotation(block + p + ObjBin::Vector3::size));
        }
        // Advances for a mount without a model as well, because the block has a pose for each
        // mount. The second mount's pose therefore starts at kTruckFixedSize + kWheelPoseSize,
        // whatever the first one holds. After the loop, p is the start of the light words.
        p += r::kWheelPoseSize;
    }
    return p;
}

// One bit per lamp, packed into words: lamp k sits in word k / kLightsPerWord at bit k %
// kLightsPerWord, counted from the lowest bit.
void localhost::SwitchLights(CarCode& code, const std::uint8_t* words, const engine::Vector3& viewer) {
    namespace r = record;
    for (std::size_t k = 0; k < code._lensFlare.size(); ++k) {
        const std::uint32_t word = U32(words + (k / r::kLightsPerWord) * r::kLightWordSize);
        const bool on = (word >> (k % r::kLightsPerWord)) & 1u;
        engine::Light* light = code._lensFlare[k].get();
        // A missing lamp is skipped, but k still counts it, so the lamps after it keep their own
        // bits.
        if (!light) continue;
        light->intensity = on ? kLitIntensity : 0.0f;
        if (auto* flare = light->GetComponent<engine::LensFlare>()) {
            // A lit lamp's flare fades with the viewer's distance; at the viewer it shines fully.
            const float d = engine::math::Distance(viewer, light->transform()->position());
            float brightness = 0;
            // Brightness is the inverse of the distance: 0.25 at 4 units, 2 at half a unit. A
            // distance of 0, or one so small that the division overflows, gives the full value,
            // and a lamp that is off gets 0.
            if (on) brightness = (d > 0 && std::isfinite(1.0f / d)) ? 1.0f / d : kFullBrightness;
            flare->brightness = brightness;
        }
    }
}

// ------------------------------------------------------------------ menu

void localhost::Start() {
    // Existing listeners are removed first, so wiring a button again does not make it act twice.
    // The listener holds a Ref and looks it up on each click, so a click after this controller is
    // gone does nothing.
    auto wire = [this](engine::Ref<engine::Button>& b, void (*fn)(localhost*)) {
        engine::Button* button = b.get();
        if (!button) return;
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([self = engine::Ref<localhost>(this), fn] {
            if (localhost* l = self.get()) fn(l);
        });
    };
    wire(B_join, [](localhost* l) { l->RequestHost(); });
    wire(B_connect, [](localhost* l) { l->join = true; });
    wire(B_disconnect, [](localhost* l) { l->Disconnect(); });
    computername = getcm();
}

void localhost::OnGUI() {
    // A player who has joined someone else's room has no use for the address fields; a host keeps
    // seeing them.
    if (joined() && !hosted()) return;
    const float w = static_cast<float>(engine::Screen::width / 2);
    computername = engine::GUI::TextField(engine::Rect{w - 100, 10, 100, 25}, computername);
    const std::string text = engine::GUI::TextField(engine::Rect{w - 100, 30, 100, 25}, std::to_string(port));
    // The text is parsed again on each call, so input that is not a number turns the port into 0
    // and shows as 0 the next time the field is drawn.
    port = ParsePort(text);
}

// What the join thread and the game thread have in common. The join routine captures a shared
// pointer to it and not to the controller, so it can finish after the controller has been
// destroyed.
struct localhost::Shared {
    mutable std::mutex mu;  // guards gameManager
    std::shared_ptr<GameManager> gameManager;
    std::atomic<bool> joined{false};
    // The join lock: a join routine tries it once and ends when another one holds it.
    std::mutex locker;
};

localhost::localhost() : shared_(std::make_shared<Shared>()) {}

localhost::~localhost() = default;

bool localhost::joined() const { return shared_->joined.load(); }

// Hands out a shared pointer, so the session stays alive for the caller even if a join or a
// disconnect replaces it meanwhile.
std::shared_ptr<GameManager> localhost::gameManager() const {
    std::lock_guard lock(shared_->mu);
    return shared_->gameManager;
}

std::size_t localhost::joinsRunning() const {
    std::size_t n = 0;
    for (const auto& t : joins_)
        if (!t->IsCompleted() && !t->IsFaulted()) ++n;
    return n;
}

// Order matters here: DriveSession() refreshes joined before the join flag is tested, and finished
// join tasks are dropped before a new one is added.
void localhost::Update() {
    auto show = [](engine::Component* c, bool on) {
        // Touches the object just when its state differs, so SetActive is not called again each
        // frame.
        if (c && c->gameObject()->activeSelf() != on) c->gameObject()->SetActive(on);
    };
    const bool inRoom = joined();
    if (engine::GameObject* panel = ui.get(); panel && panel->activeSelf() == inRoom) panel->SetActive(!inRoom);
    show(B_join.get(), !hosted());
    show(B_connect.get(), !inRoom);
    show(B_disconnect.get(), hosted() || inRoom);

    DriveSession();

    std::erase_if(joins_, [](const auto& t) { return t->IsCompleted() || t->IsFaulted(); });
    if (join && !joined()) {
        join = false;
        StartJoin();
    }

    if (!hosted() && host) {
        host = false;
        // A Hosting that is still trying to start exists without being hosted(), so a second press
        // must not create another and lose the first.
        if (!hosting_) {
            engine::Console::WriteLine(Hosting::kStartLine);
            hosting_ = new Hosting();
        }
    }
    if (hosting_ && !hosting_->hosted()) StepHosting();
}

// Called once a frame while a Hosting exists that is not running. Start::Retry does nothing here,
// which means the attempt is repeated in the next frame.
void localhost::StepHosting() {
    // Started and not running: the accept loop has ended (its server failed); hosting is over.
    if (hostingStarted_) {
        engine::Debug::LogWarning("localhost: hosting has stopped", this);
        StopHosting();
        return;
    }
    switch (hosting_->TryStart(computername, port)) {
        case Hosting::Start::Listening:
            hosting_->StartAccepting(timeout, buffer);
            hostingStarted_ = true;
            break;
        case Hosting::Start::Retry: break;
        case Hosting::Start::GaveUp:
            // Logged before StopHosting(), which deletes the object that holds the error text.
            engine::Debug::LogError("localhost: cannot host on " + computername + ":" + std::to_string(port) + ": " +
                                        hosting_->error(),
                                    this);
            StopHosting();
            break;
    }
}

// Does nothing when there is no Hosting. The pointer and the started flag are reset together; a
// flag left true would make the next Hosting look as if it had already stopped.
void localhost::StopHosting() {
    if (!hosting_) return;
    hosting_->Stop();
    delete hosting_;
    hosting_ = nullptr;
    hostingStarted_ = false;
}

// Steps the session once a frame and mirrors its room state into shared_->joined, which the
// buttons and the join test read.
void localhost::DriveSession() {
    std::shared_ptr<GameManager> gm = gameManager();
    if (!gm) {
        shared_->joined = false;
    } else {
        shared_->joined = gm->hasRoom();
        if (!gm->resiver) gm->resiver = this;
        // Set before Update() so that the session works with this frame's data and not the
        // previous frame's.
        if (gm->hasRoom()) gm->bsk = MainManger.bin();
        gm->Update();
        if (!gm->hasRoom()) gm->Quick();
    }
    // A room that has gone leaves its copies where the last block put them: they stop there
    // instead of going on at their last speeds.
    if (copiesMoving_ && !joined()) {
        StopCopies();
        copiesMoving_ = false;
    }
}

void localhost::StartJoin() {
    try {
        // Address and port are copied, so edits in the text fields during the connection attempt
        // do not reach the thread.
        auto task = std::make_unique<GameManager::Task<>>([shared = shared_, address = computername, port = port] {
            std::unique_lock attempt(shared->locker, std::try_to_lock);
            if (!attempt.owns_lock()) return;  // another join is connecting
            std::shared_ptr<ClassLibrary1::Class1::Socket> socket = ClassLibrary1::Class1::connect(address, port);
            if (!socket->getc()) {
                engine::Debug::LogWarning("localhost: could not connect to " + address + ":" + std::to_string(port));
                socket->Close();
                return;
            }
            socket->sett(GameManager::kSocketTimeoutMs);
            std::shared_ptr<GameManager> old;
            {
                // The old session is fetched under the lock but closed outside it, as the game
                // thread takes the same lock in gameManager() each frame and would wait for the
                // close.
                std::lock_guard lock(shared->mu);
                old = shared->gameManager;
            }
            if (old) old->CloseConnection();
            auto session = std::make_shared<GameManager>();
            // Started before it is published below, so the game thread does not get to step a
            // session that has no socket yet.
            session->Start(socket);
            {
                std::lock_guard lock(shared->mu);
                shared->gameManager = session;
            }
            shared->joined = true;
        });
        task->Start();
        joins_.push_back(std::move(task));
    } catch (const std::exception& e) {
        engine::Debug::LogWarning(std::string("localhost: the join could not start: ") + e.what(), this);
    }
}

void localhost::RequestHost() {
    if (!hosted()) host = true;
}

// Stops hosting first and then leaves the room. A session that has no room yet is left running
// here; OnDestroy() closes that one too.
void localhost::Disconnect() {
    if (hosting_) StopHosting();
    if (joined()) {
        std::shared_ptr<GameManager> gm;
        {
            std::lock_guard lock(shared_->mu);
            // Taken out under the lock and closed after it, so from this point gameManager()
            // returns null and the session is not stepped again.
            gm = std::move(shared_->gameManager);
            shared_->gameManager = nullptr;
        }
        if (gm) gm->CloseConnection();
        shared_->joined = false;
    }
}

void localhost::OnApplicationQuit() {
    // Read first because OnDestroy() deletes the Hosting, after which hosted() is false.
    const bool relay = hosted();
    OnDestroy();
    // The relay this device served ends with the program: its connections close, and the
    // library's threads, which wait on those sockets, end before the program does (bounded).
    if (relay) UserM::CloseAll();
    const auto end = engine::Platform::Now() + std::chrono::seconds(2);
    // Waits in steps of 1 ms and calls Updat() between them, for two seconds at most. If threads
    // are still running then, the program goes on ending without them.
    while (!GameManager::Task<>::WaitAll(std::chrono::milliseconds(1)) && engine::Platform::Now() < end)
        ClassLibrary1::Class1::Updat();
}

// Can run twice, as it does when OnApplicationQuit() has called it before: the second time there
// is neither a Hosting nor a session left to close.
void localhost::OnDestroy() {
    Disconnect();
    // Nothing steps a session once its controller is gone: close it too.
    std::shared_ptr<GameManager> gm;
    {
        std::lock_guard lock(shared_->mu);
        gm = std::move(shared_->gameManager);
        shared_->gameManager = nullptr;
    }
    if (gm) {
        // Cleared before closing, because another holder may keep the session alive and it must
        // not call back into a destroyed controller.
        gm->resiver = nullptr;
        gm->CloseConnection();
    }
}

bool localhost::hosted() { return hosting_ && hosting_->hosted(); }

bool localhost::connected() const {
    std::shared_ptr<GameManager> gm = gameManager();
    return gm && gm->isConnect();
}

// The slot this device has in the room, or -1 while unknown. The host has slot 0 by definition; a
// guest takes the lowest slot from 1 up that stayed blank in all tracked blocks. If slots 2 to 19
// stayed blank, the answer is 2.
int localhost::ownSlot() const {
    std::shared_ptr<GameManager> gm = gameManager();
    if (!gm || !gm->exchanging()) return -1;
    if (gm->hosting()) return 0;
    if (!slotsTracked_) return -1;
    for (int s = 1; s < kSlots; ++s)
        if (blankSlots_ & (1u << s)) return s;
    return -1;
}

// Accepts spaces around an optional sign and decimal digits, and gives 0 for everything else: "
// +80 " is 80, while "8a", "-" and an empty text are 0.
std::int32_t localhost::ParsePort(const std::string& text) {
    std::size_t i = 0, end = text.size();
    auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; };
    while (i < end && space(text[i])) ++i;
    while (end > i && space(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == end) return 0;
    std::int64_t v = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        v = v * 10 + (text[i] - '0');
        // Tested after each digit, so the 64-bit sum cannot overflow however long the text is. One
        // more than the 32-bit maximum is let through because -2147483648 needs it; without the
        // minus sign the same digits are refused below.
        if (v > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return 0;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(v);
}

// Picks the first host address whose IPv4 text begins with "19", which fits a first number of 19
// or 190 to 199. When none does, the host name is returned, so computername has a starting value
// either way.
std::string localhost::getcm() {
    const std::string name = engine::Platform::GetHostName();
    for (const engine::IPAddress& a : engine::Platform::GetHostAddresses(name)) {
        const std::string text = a.MapToIPv4().ToString();
        if (text.rfind("19", 0) == 0) return text;
    }
    return name;
}

}  // namespace varnel
