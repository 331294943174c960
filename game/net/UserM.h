#pragma once
// The relay: one `UserM` per accepted connection, served on a thread of its
// own, and one `UserM::Game` per room.
//
// A connection first makes requests (create a room, enter one by id and pass,
// quick join); every message of that phase gets one empty answer. A room's
// host polls with empty messages until a guest enters, then gets the start
// signal 0x01 and the exchange begins: every member sends its latest table
// and receives the 20-slot block of the room's latest tables, its own slot
// blanked. Up to 19 guests share a room with its host. A quick join is sent
// to the current quick-join room while that room is registered and has been
// sent fewer than 19 quick-join guests; otherwise it makes a new room and
// hosts it (so the room after one that ended is made at once).
//
// Everything a peer sends is untrusted. Message lengths are limited
// (Framing::kMaxTable), a member table whose header disagrees with its size is
// kept as an empty table, a framing or socket error inside a room ends the
// connection (the stream can no longer be trusted), the relay serves at most
// kMaxConnections connections, and the socket's time-out (`sett`) drops a
// silent peer. Each room keeps its own 20 latest tables. Room passes come from
// the system's random source and are never logged.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "game/net/Class1.h"
#include "game/net/GameManager.h"
#include "game/net/RoomProtocol.h"

namespace varnel {

// Constants of the relay.
struct main {
    // The relay's sleep quantum, in milliseconds; a waiting guest sleeps core1 + 5.
    static constexpr int core1 = 3;
};

// A monitor in the library's style: taken by spinning on try-enter; a thread
// that asks again for a lock it holds gets an error instead of waiting for ever.
class RelayLock {
public:
    void Take();
    void Release();
    bool HeldByMe() const { return owner_.load() == std::this_thread::get_id(); }

private:
    std::mutex m_;
    std::atomic<std::thread::id> owner_{};
};

class UserM : public std::enable_shared_from_this<UserM> {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Socket = ClassLibrary1::Class1::Socket;
    class Game;

    // Registry slots at start, and how many are added when it is full.
    static constexpr int kRegistryStep = 35;
    // Connections served at once; a connection past it is closed at once.
    static constexpr int kMaxConnections = 100;

    UserM();

    // Serves `ws` on a new background thread and returns its task; a connection
    // past the cap is closed instead and none is returned.
    std::shared_ptr<GameManager::Task<>> run(std::shared_ptr<Socket> ws);
    // The connection loop (on the connection's own thread).
    void websocket();

    // The connection registry.
    static int addstartup(std::shared_ptr<UserM> startup);
    static void deletestartup(int id);
    static std::shared_ptr<UserM> getstartup(int id);
    static bool startuplock();
    static void startuplock(bool take);
    static bool LOK();
    static void LOK(bool take);

    // Framed operations for outside callers, each under the connection's lock.
    Bytes Resive();
    void Send(std::span<const std::uint8_t> bs);
    Bytes action(std::span<const std::uint8_t> bs);

    int id() const { return id_; }
    std::shared_ptr<Socket> WS() const { return ws_; }

    // Connections whose loop has not ended.
    static int live();
    // Closes every connection's socket (hosting stops); their loops then end.
    static void CloseAll();
    // Back to a fresh relay: empty registries, quick-join counter 0 (tests).
    static void ResetStatics();

    // One message of the request phase, as the relay reads it.
    using Request = RoomProtocol::Request;
    static Request ParseRequest(std::span<const std::uint8_t> m) { return RoomProtocol::ParseRequest(m); }

    // Whether a member table's header agrees with its size (the byte form of a table).
    static bool WellFormedTable(std::span<const std::uint8_t> t) { return RoomProtocol::WellFormedTable(t); }

private:
    friend class Game;
    Bytes Read(std::int32_t limit);
    void Write(std::span<const std::uint8_t> bs);
    // Runs one room turn; false when the connection must end.
    bool HostTurn(const std::shared_ptr<Game>& g);
    bool GuestTurn(const std::shared_ptr<Game>& g);

    int id_ = -1;
    std::shared_ptr<Socket> ws_;
    std::shared_ptr<GameManager::Task<>> task_;
    std::mutex blockedo_;
};

class UserM::Game : public std::enable_shared_from_this<Game> {
public:
    static constexpr int kSlots = 20;
    static constexpr int kGuests = 19;
    static constexpr int kGuestWaitMs = 20000;

    // Registers a new room hosted by `host`, with a fresh pass.
    static std::shared_ptr<Game> Create(std::shared_ptr<UserM> host);

    static int addg(std::shared_ptr<Game> g);
    static void deleteg(int id);
    // The room in slot `id`; none for an emptied slot; std::out_of_range outside the registry.
    static std::shared_ptr<Game> getg(int id);
    static bool startuplock();
    static void startuplock(bool take);
    static int registrySize();
    // Whether the room is still in the room registry (from its creation until its host's turn ends).
    bool registered() const;

    // The turns return normally when the connection goes on and throw when it must end.
    void RunHost();
    void CloseHost();
    enum class GuestEnd { Requests, EndConnection };
    GuestEnd RunGuest(UserM& gues);
    void CloseGuest(UserM& gues);

    // The slot block for the member in slot `i`.
    Bytes getbs(int i) const;
    // Sends the one-byte refusal 0x00.
    static void passError(UserM& startup);

    int id() const { return id_; }
    std::int32_t pass() const { return pass_; }
    bool Swaitforuser() const { return swaitforuser_.load(); }
    bool started() const;
    // The latest table of slot j (empty when blank).
    Bytes table(int j) const;

private:
    friend class UserM;
    Game() = default;
    void Store(int slot, Bytes t);

    int id_ = -1;
    std::weak_ptr<UserM> host_;
    std::int32_t pass_ = 0;
    std::atomic<bool> swaitforuser_{true};
    mutable std::mutex mu_;  // the room lock: guest slots, tables, and writes of Swaitforuser
    std::optional<std::array<const UserM*, kGuests>> guest_;
    std::array<std::shared_ptr<const Bytes>, kSlots> krvmain_{};
};

}  // namespace varnel
