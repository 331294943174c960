#pragma once
// The session controller of the multiplayer scene: the menu (host, join and
// disconnect buttons, the address and port fields), the per-frame drive of
// the room session, and the frame receiver that mirrors the other devices'
// replicated objects as local copies.
//
// The frame receiver: every block the room client hands on is 20 tables, one
// per room slot, each holding one device's records keyed by its object keys.
// For every (slot, key) one copy is kept, made from the template the record
// names in `basesGs`; records move, show, hide and (trucks) dress the copies,
// and copies whose key or slot is gone are destroyed. A copy is made only
// from a record with a finite position, at that position. Everything in a
// block comes from a peer: indices are range-checked, non-finite numbers
// dropped, and one bad record is skipped alone (logged once per key for as
// long as its sender keeps its slot). When the room goes without a block
// that removes the copies (the connection dropped or was left), the copies
// stop where they stand. A truck of this device still on its spawn point
// makes way for an earlier member's truck mirrored there.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Button.h"
#include "game/net/Brennix.h"
#include "game/net/GameManager.h"
#include "game/net/Hosting.h"
#include "game/net/IInvoke.h"

class CarCode;

namespace varnel {

class localhost : public engine::Behaviour, public IInvoke<std::vector<std::uint8_t>> {
public:
    static constexpr int kSlots = 20;
    // At most this many entries of one slot table are applied.
    static constexpr std::size_t kMaxEntriesPerSlot = 256;

    // One remote copy and the template it was made from.
    struct OnlineCopy {
        engine::Ref<engine::GameObject> object;
        std::int32_t basegobj = 0;
    };

    engine::Ref<engine::Button> B_join;        // the host button
    engine::Ref<engine::Button> B_connect;     // the join button
    engine::Ref<engine::Button> B_disconnect;  // the disconnect button
    std::int32_t port = 0;
    // A join request from the join button, taken by the next frame.
    bool join = false;
    // The device is in a room: the session's hasRoom, copied every frame (and
    // set by the join thread when it has made a session).
    bool joined() const;
    // The outgoing table of this device's replicated-object records.
    Brennix MainManger;
    // The current room session, none without one (shared with the join thread).
    std::shared_ptr<GameManager> gameManager() const;
    // Template list: a record's basegobj indexes it (the same on every device).
    std::vector<engine::Ref<engine::GameObject>> basesGs;
    // The remote copies per room slot, keyed by the sender's object key.
    std::array<std::map<std::int32_t, OnlineCopy>, kSlots> OnlineObjs;
    std::int32_t timeout = 5000;
    std::int32_t buffer = 100;
    engine::Ref<engine::GameObject> ui;  // the menu panel

    // Set by the first received block and never cleared.
    bool up() const { return up_; }
    // Whether the session's socket is connected.
    bool connected() const;
    // This device's slot in its room: 0 for the room's host; for a guest the
    // slot that has been blank in every block since it entered (the relay
    // blanks each member's own slot); -1 when not known.
    int ownSlot() const;

    // The room client's receiver: applies one block (reciver).
    void Invoke(const std::vector<std::uint8_t>& inner) override;
    // Applies one block of 20 slot tables to the copies. Main thread only.
    void reciver(const std::vector<std::uint8_t>& obj);

    // Wires the buttons and takes the local address.
    void Start() override;
    // Menu visibility, the session drive, and the join and host requests.
    void Update() override;
    // The disconnect routine; a session not yet in a room is closed as well.
    void OnDestroy() override;
    // The same, and the relay this device serves ends with the program.
    void OnApplicationQuit() override;
    // The address and port fields.
    void OnGUI() override;

    // The device's first local-network address that begins with "19", else its host name.
    static std::string getcm();
    // The address used to host and to join (edited in the address field).
    static inline std::string computername;
    // A host request from the host button, taken by the next frame.
    static inline bool host = false;
    // Whether this device runs the relay's accept loop.
    static bool hosted();

    // The host button: asks to host unless hosting already.
    void RequestHost();
    // The disconnect button (also run when the component is destroyed): stops
    // hosting and leaves the room.
    void Disconnect();
    // The port field's text as a port: a 32-bit decimal integer, else 0.
    static std::int32_t ParsePort(const std::string& text);

    // Threads of the join routine still running (for tests and the program's end).
    std::size_t joinsRunning() const;

    localhost();
    ~localhost() override;

private:
    // What the join thread shares with the component; it outlives either.
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::vector<std::unique_ptr<GameManager::Task<>>> joins_;
    void StartJoin();
    void DriveSession();
    void StepHosting();
    static void StopHosting();
    // The server start retried once per frame, then the accept loop (none when not hosting). Kept
    // for the process, like the accept thread it owns; never freed at exit while hosting.
    static inline Hosting* hosting_ = nullptr;
    static inline bool hostingStarted_ = false;

    bool up_ = false;
    // What was reported about a slot's member, once for as long as it keeps the slot.
    struct SlotWarnings {
        double blankSince = -1;            // unscaled time since which the slot came empty, -1 while it holds records
        std::set<std::int32_t> keys = {};  // keys whose bad records were reported
        bool malformed = false;
        bool overfull = false;
    };
    std::array<SlotWarnings, kSlots> warnings_;
    // A truck within this distance (m) of its spawn point still stands on it.
    static constexpr float kStillOnSpawn = 0.5f;
    // A slot whose table has come empty for this long (s) has lost its member.
    static constexpr double kSlotLeftAfter = 2.0;
    bool tooManyTables_ = false;
    // Copies were placed by a block since the room last went: they stop when it goes.
    bool copiesMoving_ = false;
    // Slots blank in every block since the room began (bit s for slot s).
    std::uint32_t blankSlots_ = 0;
    bool slotsTracked_ = false;

    struct Viewer;
    void ApplySlot(int slot, const Brennix& table, const engine::Vector3& viewer);
    // Applies one record; false (and a warning once per key) when it was skipped.
    bool ApplyRecord(int slot, std::int32_t key, const std::vector<std::uint8_t>& record,
                     const engine::Vector3& viewer);
    // The copy of (slot, key), made where the record puts it when there is none;
    // none when the record can make or move no copy.
    engine::GameObject* CopyFor(int slot, std::int32_t key, std::int32_t basegobj, std::uint8_t flags,
                                const std::vector<std::uint8_t>& record);
    // Position, rotation, scale and velocities, as the flags say; where the truck block begins.
    std::size_t ApplyPose(int slot, std::int32_t key, engine::GameObject& copy, std::uint8_t flags,
                          const std::vector<std::uint8_t>& record);
    // The truck part: looks once, then the wheel poses and the lamps; false when skipped.
    bool ApplyTruck(int slot, std::int32_t key, engine::GameObject& copy, std::span<const std::uint8_t> block,
                    const engine::Vector3& viewer);
    // Fits the accessory slots and the colours; false (undressed) for a variant the truck lacks.
    bool DressOnce(int slot, std::int32_t key, CarCode& code, const std::uint8_t* block);
    // Puts the fitted wheel models where the block says; where the light words begin.
    std::size_t PoseWheels(int slot, std::int32_t key, CarCode& code, const std::uint8_t* block);
    static void SwitchLights(CarCode& code, const std::uint8_t* words, const engine::Vector3& viewer);
    void WarnOnce(int slot, std::int32_t key, const std::string& what);
    void DestroyCopy(OnlineCopy& c);
    // Stops every copy's bodies where they stand (the room has gone).
    void StopCopies();
    // A truck of this device that still stands on its spawn point moves to a free
    // place beside it when a truck of a member who came to the room earlier (a
    // lower slot) is mirrored there: two devices that spawned on one spawn point
    // do not stack, and only the later one moves.
    void GiveWayToEarlierTrucks();
};

}  // namespace varnel
