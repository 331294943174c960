/*
 * Serves every accepted connection on its own thread: run() takes a registry slot and starts
 * websocket(), which alternates between a request phase and one room turn until a turn says the
 * connection must end. HostTurn and GuestTurn wrap a room's RunHost and RunGuest and do the
 * closing step whether these return or throw. Host and guest threads meet in the room object:
 * swaitforuser_ releases a waiting host, an engaged guest_ means the exchange runs, and krvmain_
 * holds the tables they pass to each other under mu_. The registries and quick-join fields live in
 * one Relay behind spin locks. Where two of those locks are needed, LOKOB is taken first and
 * gameLocer inside it.
 */
#include "game/net/UserM.h"

#include <chrono>
#include <limits>
#include <random>
#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/core/Platform.h"
#include "game/net/Framing.h"

namespace varnel {

namespace {

using Bytes = UserM::Bytes;

void Pause(int ms) { engine::Platform::SleepFor(std::chrono::milliseconds(ms)); }

// The end of a connection that broke the protocol or lost its stream inside a room.
struct ConnectionEnds : std::runtime_error {
    ConnectionEnds() : std::runtime_error("the connection ends") {}
};

// Appends v in the encoding Framing::Prefix gives it, so the numbers inside a message have the
// same byte form as a frame's own prefix.
void PutInt(Bytes& out, std::int32_t v) {
    const auto p = Framing::Prefix(v);
    out.insert(out.end(), p.begin(), p.end());
}

// Both bounds are inclusive, so a pass is never negative. The lock is needed because connection
// threads share the one random_device when they create rooms at the same time.
std::int32_t DrawPass() {
    static std::mutex mu;
    static std::random_device rd;  // the system's unpredictable source
    std::lock_guard lock(mu);
    std::uniform_int_distribution<std::int32_t> d(0, 2147483646);
    return d(rd);
}

// Holds a relay lock for a scope.
class Held {
public:
    explicit Held(RelayLock& l) : l_(l) { l_.Take(); }
    ~Held() { l_.Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    RelayLock& l_;
};

// The relay's shared state (never destroyed: connection threads may end after exit begins).
struct Relay {
    RelayLock locer;  // connections
    std::vector<std::shared_ptr<UserM>> startups = std::vector<std::shared_ptr<UserM>>(UserM::kRegistryStep);
    RelayLock gameLocer;  // rooms
    std::vector<std::shared_ptr<UserM::Game>> games = std::vector<std::shared_ptr<UserM::Game>>(UserM::kRegistryStep);
    RelayLock LOKOB;  // quick join: the fields below
    std::int32_t PA = 0;  // pass of the current quick-join room
    std::int32_t CG = 0;  // quick-join guests sent to it
    std::int32_t LG = 0;  // its id
    std::weak_ptr<UserM::Game> quickRoom;  // the room itself (ids are used again)
    // Raised in run() before the cap is tested, and lowered on refusal, on a failed thread start
    // or at the end of websocket().
    std::atomic<int> live{0};
    std::atomic<std::uint64_t> refused{0};
};
// The local static is initialised once even when several threads come first together, so they all
// get the same Relay.
Relay& R() {
    static auto* r = new Relay();
    return *r;
}

const Bytes kEmptyTable(RoomProtocol::kEmptyTableSize, 0);

// Puts e in the lowest empty slot and returns its index, so the id of a removed entry is handed
// out again. With all 35 slots taken, at is 35, the vector grows to 70 and 35 is returned. The
// caller must hold the lock that guards reg.
template <class T>
int AddTo(std::vector<std::shared_ptr<T>>& reg, std::shared_ptr<T> e) {
    for (std::size_t i = 0; i < reg.size(); ++i)
        if (!reg[i]) {
            reg[i] = std::move(e);
            return static_cast<int>(i);
        }
    const std::size_t at = reg.size();
    reg.resize(reg.size() + UserM::kRegistryStep);
    reg[at] = std::move(e);
    return static_cast<int>(at);
}

}  // namespace

// ---------------------------------------------------------------- locks

void RelayLock::Take() {
    // Tested first because calling try_lock on a std::mutex the thread already owns is undefined
    // behaviour.
    if (HeldByMe()) throw std::logic_error("relay: a thread asked again for a lock it holds");
    while (!m_.try_lock()) std::this_thread::yield();
    owner_.store(std::this_thread::get_id());
}

void RelayLock::Release() {
    if (!HeldByMe()) throw std::logic_error("relay: releasing a lock this thread does not hold");
    // The owner is cleared while the mutex is still held. After unlock() the next thread may
    // already have stored its own id, and a late clear would wipe it.
    owner_.store(std::thread::id());
    m_.unlock();
}

// ---------------------------------------------------------------- connections

UserM::UserM() = default;

int UserM::addstartup(std::shared_ptr<UserM> startup) {
    Held h(R().locer);
    return AddTo(R().startups, std::move(startup));
}

// An id outside the registry, such as the initial -1, is ignored, so this can be called for a
// connection that got no slot.
void UserM::deletestartup(int id) {
    Held h(R().locer);
    if (id >= 0 && static_cast<std::size_t>(id) < R().startups.size()) R().startups[static_cast<std::size_t>(id)].reset();
}

// An emptied slot gives a null pointer; an id outside the registry throws.
std::shared_ptr<UserM> UserM::getstartup(int id) {
    Held h(R().locer);
    if (id < 0 || static_cast<std::size_t>(id) >= R().startups.size()) throw std::out_of_range("no connection slot");
    return R().startups[static_cast<std::size_t>(id)];
}

bool UserM::startuplock() { return R().locer.HeldByMe(); }
// Take and release must be paired on the same thread. In between, that thread cannot call
// addstartup, deletestartup, getstartup or CloseAll, since each takes the same lock and Take()
// throws on a second request.
void UserM::startuplock(bool take) { take ? R().locer.Take() : R().locer.Release(); }
bool UserM::LOK() { return R().LOKOB.HeldByMe(); }
void UserM::LOK(bool take) { take ? R().LOKOB.Take() : R().LOKOB.Release(); }
int UserM::live() { return R().live.load(); }

// The sockets are collected under the lock and closed after it is released, because a connection
// that ends calls deletestartup(), which needs that lock. The shared pointers keep the sockets
// alive in between.
void UserM::CloseAll() {
    std::vector<std::shared_ptr<Socket>> sockets;
    {
        Held h(R().locer);
        for (auto& u : R().startups)
            if (u && u->ws_) sockets.push_back(u->ws_);
    }
    for (auto& s : sockets) {
        try {
            s->Close();
        } catch (...) {
            // Stopping: every socket is closed whatever one of them says.
        }
    }
}

// Each lock is dropped before the next is taken, except the last, so no two are held together. The
// live count stays as it is, since loops still running will lower it themselves.
void UserM::ResetStatics() {
    Relay& r = R();
    {
        Held h(r.locer);
        r.startups.assign(kRegistryStep, nullptr);
    }
    {
        Held h(r.gameLocer);
        r.games.assign(kRegistryStep, nullptr);
    }
    Held h(r.LOKOB);
    r.PA = r.CG = r.LG = 0;
    r.quickRoom.reset();
}

std::shared_ptr<GameManager::Task<>> UserM::run(std::shared_ptr<Socket> ws) {
    ws_ = std::move(ws);
    // fetch_add returns the count before the call: with a cap of 100, the caller that sees 99 is
    // served and the one that sees 100 backs out. Counting first and testing after keeps the cap
    // when several connections arrive together.
    if (R().live.fetch_add(1) >= kMaxConnections) {
        R().live.fetch_sub(1);
        const auto n = R().refused.fetch_add(1);
        // Logs the 1st, 101st, 201st refusal and so on, so a flood of connections does not flood
        // the log.
        if (n % 100 == 0)
            engine::Debug::LogWarning("relay: a connection was refused: " + std::to_string(kMaxConnections) +
                                      " connections are served already (" + std::to_string(n + 1) +
                                      " refused so far)");
        try {
            ws_->Close();
        } catch (...) {
            // A refused connection is let go whatever its socket says.
        }
        return nullptr;
    }
    // shared_from_this() requires that a shared_ptr already owns this object.
    id_ = addstartup(shared_from_this());
    // The lambda holds its own shared pointer, so the object lives through its loop even after its
    // registry slot has been emptied.
    task_ = std::make_shared<GameManager::Task<>>([self = shared_from_this()] { self->websocket(); });
    try {
        task_->Start();
    } catch (...) {
        // websocket() will not run, so the slot and the count it would have given back at its end
        // are given back here.
        deletestartup(id_);
        R().live.fetch_sub(1);
        ws_->Close();
        throw;
    }
    return task_;
}

Bytes UserM::Read(std::int32_t limit) { return Framing::Read(*ws_, limit); }
void UserM::Write(std::span<const std::uint8_t> bs) { Framing::Write(*ws_, bs); }

Bytes UserM::Resive() {
    std::lock_guard lock(blockedo_);
    return Read(Framing::kMaxMessage);
}
void UserM::Send(std::span<const std::uint8_t> bs) {
    std::lock_guard lock(blockedo_);
    Write(bs);
}
// One lock spans the write and the read, so another caller of these three operations cannot take
// the answer that belongs to this request.
Bytes UserM::action(std::span<const std::uint8_t> bs) {
    std::lock_guard lock(blockedo_);
    Write(bs);
    return Read(Framing::kMaxMessage);
}

// The connection's whole life. An exception from a request or a reply lands in the catch-all
// below, and the closing steps after it run on both ways out.
void UserM::websocket() {
    try {
        while (ws_->getc()) {
            // Requests: every message gets one empty answer; the first non-empty one is the request.
            Bytes req;
            // The request itself also gets the empty answer before its real reply. For the
            // messages empty, empty, request, three empty answers go out and the third message is
            // parsed.
            do {
                req = Read(Framing::kMaxTable);
                Pause(main::core1);
                Write({});
            } while (req.empty());
            Pause(main::core1);
            bool goesOn = true;
            const Request r = ParseRequest(req);
            switch (r.kind) {
                case Request::Kind::Create:
                    goesOn = HostTurn(Game::Create(shared_from_this()));
                    break;
                case Request::Kind::ShortEnter:
                    // Caught at the end of this method, so the connection ends without a reply.
                    throw std::runtime_error("a short enter request");
                case Request::Kind::Enter: {
                    // An emptied slot gives a null room and is answered like a wrong pass. In both
                    // cases goesOn stays true and the peer may send another request.
                    auto g = Game::getg(r.room);  // outside the registry: the connection ends
                    if (g && g->pass() == r.pass) goesOn = GuestTurn(g);
                    else Game::passError(*this);
                    break;
                }
                case Request::Kind::QuickJoin: {
                    std::shared_ptr<Game> g;
                    bool hosts = false;
                    std::int32_t expected = 0;
                    {
                        // Held over the decision and the counters together, so two quick joins at
                        // once cannot both find no room and make one each.
                        Held h(R().LOKOB);
                        g = R().quickRoom.lock();
                        if (RoomProtocol::QuickJoinMakesRoom(g && g->registered(), R().CG)) {
                            g = Game::Create(shared_from_this());
                            R().LG = g->id();
                            R().PA = g->pass();
                            R().quickRoom = g;
                            R().CG = 0;
                            hosts = true;
                        } else {
                            // PA is copied under the lock because another quick join may replace
                            // the current room as soon as it is released.
                            expected = R().PA;
                            ++R().CG;
                        }
                    }
                    // Tells the peer its role before the turn starts: 3 for the host of a new
                    // room, 4 for a guest. The room is asked for registered() again afterwards, as
                    // its host may have left since the lock was dropped.
                    Write(Bytes{static_cast<std::uint8_t>(hosts ? 3 : 4)});
                    if (hosts) goesOn = HostTurn(g);
                    else if (g->registered() && g->pass() == expected) goesOn = GuestTurn(g);
                    else Game::passError(*this);
                    break;
                }
                case Request::Kind::KeepAlive:
                case Request::Kind::NotARequest:
                    ws_->Close();  // not a request
                    break;
            }
            if (!goesOn) break;
        }
    } catch (...) {
        // A failed read or write, a framing error, a short or out-of-range request: the connection ends.
    }
    try {
        ws_->Close();
    } catch (...) {
        // The connection ends whatever its socket says.
    }
    // The slot is emptied before the count goes down, so a connection no longer counted in live()
    // is no longer in the registry either.
    deletestartup(id_);
    R().live.fetch_sub(1);
}

bool UserM::HostTurn(const std::shared_ptr<Game>& g) {
    bool goesOn = true;
    try {
        g->RunHost();
    } catch (...) {
        goesOn = false;
    }
    // Runs after a normal return and after an exception alike; without it the ended room would
    // stay in the registry and could still be entered.
    g->CloseHost();
    return goesOn;
}

bool UserM::GuestTurn(const std::shared_ptr<Game>& g) {
    Game::GuestEnd end = Game::GuestEnd::EndConnection;
    try {
        end = g->RunGuest(*this);
    } catch (...) {
        end = Game::GuestEnd::EndConnection;
    }
    g->CloseGuest(*this);
    // started() is also false once the host's exchange is over, so such a guest is let go even
    // when RunGuest answered Requests.
    if (!g->started()) return false;  // the wait for the host timed out
    return end == Game::GuestEnd::Requests;
}

// ---------------------------------------------------------------- rooms

std::shared_ptr<UserM::Game> UserM::Game::Create(std::shared_ptr<UserM> host) {
    // The constructor is private, which std::make_shared could not call. The pass is drawn before
    // addg() publishes the room, because from then on another thread can find it and compare
    // passes.
    std::shared_ptr<Game> g(new Game());
    g->host_ = host;
    g->pass_ = DrawPass();
    g->id_ = addg(g);
    return g;
}

int UserM::Game::addg(std::shared_ptr<Game> g) {
    Held h(R().gameLocer);
    return AddTo(R().games, std::move(g));
}

void UserM::Game::deleteg(int id) {
    Held h(R().gameLocer);
    if (id >= 0 && static_cast<std::size_t>(id) < R().games.size()) R().games[static_cast<std::size_t>(id)].reset();
}

std::shared_ptr<UserM::Game> UserM::Game::getg(int id) {
    Held h(R().gameLocer);
    if (id < 0 || static_cast<std::size_t>(id) >= R().games.size()) throw std::out_of_range("no room slot");
    return R().games[static_cast<std::size_t>(id)];
}

// Compares the pointer and not just the id, since ids are used again. If a room with id 0 ends and
// a new one gets slot 0, the old room answers false.
bool UserM::Game::registered() const {
    Held h(R().gameLocer);
    return id_ >= 0 && static_cast<std::size_t>(id_) < R().games.size() &&
           R().games[static_cast<std::size_t>(id_)].get() == this;
}

int UserM::Game::registrySize() {
    Held h(R().gameLocer);
    return static_cast<int>(R().games.size());
}

bool UserM::Game::startuplock() { return R().gameLocer.HeldByMe(); }
void UserM::Game::startuplock(bool take) { take ? R().gameLocer.Take() : R().gameLocer.Release(); }

// True from the host's start signal until its exchange ends, whether or not a guest holds a slot.
bool UserM::Game::started() const {
    std::lock_guard lock(mu_);
    return guest_.has_value();
}

Bytes UserM::Game::table(int j) const {
    std::lock_guard lock(mu_);
    const auto& t = krvmain_[static_cast<std::size_t>(j)];
    return t ? *t : Bytes();
}

void UserM::Game::Store(int slot, Bytes t) {
    // A table whose header disagrees with its size is kept as an empty one.
    auto kept = WellFormedTable(t) ? std::make_shared<const Bytes>(std::move(t)) : nullptr;
    // The header check and the allocation are done before the lock. Stored tables are const and
    // replaced whole, so a reader that copied the old pointer goes on with an unchanged table.
    std::lock_guard lock(mu_);
    krvmain_[static_cast<std::size_t>(slot)] = std::move(kept);
}

// Only the pointers are copied under the lock; the block is built after it, so members do not wait
// for each other's blocks.
Bytes UserM::Game::getbs(int i) const {
    std::array<std::shared_ptr<const Bytes>, kSlots> tables;
    {
        std::lock_guard lock(mu_);
        tables = krvmain_;
    }
    return RoomProtocol::SlotBlock(tables, i);
}

void UserM::Game::passError(UserM& startup) { startup.Write(Bytes{0}); }

// Announces id and pass, echoes the host's empty polls until a guest clears swaitforuser_, then
// runs the exchange. Returning normally sends the connection back to its requests; throwing ends
// it.
void UserM::Game::RunHost() {
    auto host = host_.lock();
    if (!host) throw ConnectionEnds();
    Bytes msg;
    PutInt(msg, id_);
    PutInt(msg, pass_);
    // Waiting for a guest: the host's polls are echoed.
    for (;;) {
        host->Write(msg);
        if (!swaitforuser_.load()) break;
        Pause(main::core1);
        Bytes m = host->Read(Framing::kMaxTable);
        if (!m.empty()) return;  // no start
        msg = std::move(m);
    }
    // The last write of the loop is still owed a message. Reading it here keeps writes and reads
    // strictly alternating before the start signal goes out.
    if (!host->Read(Framing::kMaxTable).empty()) return;
    host->Write(Bytes{1});
    {
        std::lock_guard lock(mu_);
        // Engaging guest_ is what started() reports, so this lets the guests waiting in RunGuest
        // go on to claim slots.
        guest_.emplace();
        guest_->fill(nullptr);
    }
    Pause(main::core1);
    bool broken = false;
    try {
        while (host->ws_->getc()) {
            // The host gets a block first and then sends its table; RunGuest does it the other way
            // round, reading first. Slot 0 is the host's.
            host->Write(getbs(0));
            Store(0, host->Read(Framing::kMaxTable));
            Pause(main::core1);
        }
    } catch (...) {
        broken = true;  // the stream can no longer be trusted
    }
    {
        std::lock_guard lock(mu_);
        guest_.reset();  // ends every guest's exchange
    }
    if (broken) throw ConnectionEnds();
    if (host->ws_->getc()) host->Write(Bytes{0});
    else host->ws_->Close();
}

// Once out of the registry the room cannot be found by new guests, while guests still in a turn
// keep it alive through their shared pointers.
void UserM::Game::CloseHost() {
    swaitforuser_.store(true);
    deleteg(id_);
}

// Wakes the host, waits for the exchange to start, claims a free guest slot and trades tables
// until the slot is lost or the stream ends. The result tells GuestTurn whether the connection may
// make further requests.
UserM::Game::GuestEnd UserM::Game::RunGuest(UserM& gues) {
    {
        std::lock_guard lock(mu_);
        swaitforuser_.store(false);  // releases a host that waits
    }
    gues.Write(Bytes{1});
    int waited = 0;
    while (!started()) {
        gues.Read(Framing::kMaxTable);
        gues.Write(kEmptyTable);
        Pause(main::core1 + 5);
        // One round sleeps 3 + 5 = 8 ms, so the limit of 20000 is reached after 2500 rounds. The
        // time spent inside Read is not counted.
        waited += main::core1 + 5;
        if (waited >= kGuestWaitMs && !started()) {
            gues.Write(Bytes{0});
            return GuestEnd::EndConnection;
        }
    }
    int k = -1;
    {
        // Search and claim share one lock, so two guests cannot take the same slot. Guest index k
        // goes with table slot k + 1: 0 to 18 become 1 to 19. If the host left after started() was
        // seen, guest_ is empty and k stays -1.
        std::lock_guard lock(mu_);
        if (guest_) {
            for (int i = 0; i < kGuests; ++i)
                if (!(*guest_)[static_cast<std::size_t>(i)]) {
                    k = i;
                    (*guest_)[static_cast<std::size_t>(i)] = &gues;
                    break;
                }
        }
    }
    if (k < 0) {
        gues.Write(Bytes{0});
        return GuestEnd::Requests;
    }
    auto holdsMe = [&] {
        std::lock_guard lock(mu_);
        return guest_ && (*guest_)[static_cast<std::size_t>(k)] == &gues;
    };
    bool broken = false;
    try {
        while (holdsMe() && gues.ws_->getc()) {
            Store(k + 1, gues.Read(Framing::kMaxTable));
            gues.Write(getbs(k + 1));
        }
    } catch (...) {
        broken = true;
    }
    {
        std::lock_guard lock(mu_);
        // Only a slot that still holds this guest is released.
        if (guest_ && (*guest_)[static_cast<std::size_t>(k)] == &gues) {
            (*guest_)[static_cast<std::size_t>(k)] = nullptr;
            // Blanks the guest's table, so the blocks built from now on no longer show the member
            // that left.
            krvmain_[static_cast<std::size_t>(k + 1)].reset();
        }
    }
    if (broken || !gues.ws_->getc()) {
        gues.ws_->Close();
        return GuestEnd::EndConnection;
    }
    Pause(main::core1);
    if (!started()) {  // the host has left: the relay closes the guest's connection
        gues.ws_->Close();
        return GuestEnd::EndConnection;
    }
    gues.Write(Bytes{0});
    return GuestEnd::Requests;
}

// Works out whether the host should wait again. With no exchange running the flag becomes true;
// with 18 of the 19 slots taken it becomes false; with all 19 taken it is true. Computing and
// storing under mu_ keeps this from mixing with the store in RunGuest.
void UserM::Game::CloseGuest(UserM&) {
    std::lock_guard lock(mu_);
    bool noneFree = true;
    if (guest_)
        for (auto* g : *guest_)
            if (!g) noneFree = false;
    swaitforuser_.store(noneFree);
}

}  // namespace varnel
