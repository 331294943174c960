/*
 * Runs a client's side of a relay room as a state machine that Update advances by at most one step
 * per call. CreateRoom, EnterRoom and Quick only store a request in bstos and a starting step in
 * isfirst; Update sends it, then picks the step function by the request's first byte. Each send
 * and read is a task, and no step runs until both have finished. Steps read the last answer
 * through message(), so it must be used before res() replaces it.
 */
#include "game/net/GameManager.h"

#include "engine/core/Debug.h"
#include "game/net/Framing.h"

namespace varnel {

namespace {

// message() returns a reference, so its empty answer needs an object that outlives the call.
const GameManager::Bytes kNoMessage;

// The relay's one-byte end of a room (also its refusal).
bool IsEnd(const GameManager::Bytes& m) { return m.size() == 1 && m[0] == 0x00; }

// Little-endian and without a bounds check: the caller must ensure at + 4 bytes. Bytes 01 02 00 00
// give 513.
std::int32_t I32(const GameManager::Bytes& m, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m[at]) | static_cast<std::uint32_t>(m[at + 1]) << 8 |
                                     static_cast<std::uint32_t>(m[at + 2]) << 16 |
                                     static_cast<std::uint32_t>(m[at + 3]) << 24);
}

void PutI32(GameManager::Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

}  // namespace

GameManager::~GameManager() {
    // No send or receive of a dropped session may wait for ever on its socket.
    CloseConnection();
}

void GameManager::CreateRoom() {
    bstos = Bytes{kHostFlow};
    isfirst = 0;
}

// Builds nine bytes: the flow, then id and pass. Step 3 skips the "wait" step, which a guest
// reaches only through Quick.
void GameManager::EnterRoom() {
    Bytes b{kGuestFlow};
    PutI32(b, id);
    PutI32(b, pass);
    bstos = std::move(b);
    isfirst = 3;
}

void GameManager::Quick() {
    bstos = Bytes{kQuickFlow};
    isfirst = 0;
}

bool GameManager::isConnect() const { return WS && WS->getc(); }

bool GameManager::hasRoom() const { return isConnect() && hasroom; }

// WS is kept, but getc() is false once it is closed, so Update does nothing more. Nothing is
// thrown, which the destructor relies on.
void GameManager::CloseConnection() {
    isfailed = true;
    try {
        if (WS) WS->Close();
    } catch (...) {
        // Closing what is closed or gone: the session is over either way.
    }
}

void GameManager::print(const std::string& v) const { engine::Console::WriteLine(v); }

// No value is sent as the empty message. The task owns its bytes and a share of the socket, so it
// doesn't depend on this object's fields.
void GameManager::send(std::optional<Bytes> bs) {
    sendt = std::make_unique<Task<>>([ws = WS, bytes = bs.value_or(Bytes{})] { Framing::Write(*ws, bytes); });
    sendt->Start();
}

void GameManager::res() {
    rest = std::make_unique<Task<Bytes>>([ws = WS] { return Framing::Read(*ws); });
    rest->Start();
}

bool GameManager::check() const {
    return (!sendt || sendt->IsCompleted()) && (!rest || rest->IsCompleted());
}

const GameManager::Bytes& GameManager::message() const {
    return rest && rest->IsCompleted() ? rest->Result() : kNoMessage;
}

void GameManager::Update() {
    if (!WS || !WS->getc()) return;
    // Tested before check(), because a failed send may leave a read that is still waiting.
    if ((sendt && sendt->IsFaulted()) || (rest && rest->IsFaulted())) {
        // The stream can no longer be trusted: the session ends.
        engine::Debug::LogWarning("varnel: the room connection failed: " +
                                  (sendt && sendt->IsFaulted() ? sendt->error() : rest->error()));
        CloseConnection();
        return;
    }
    if (!check()) return;
    if (!hasroom) {
        // Without a request this exchanges empty messages and hasroom stays false, so it repeats
        // until bstos is set.
        send(bstos);
        res();
        // True once the request is under way, not once the relay has accepted it; a refusal shows
        // up in a later step.
        hasroom = bstos.has_value();
        return;
    }
    switch ((*bstos)[0]) {
        case kHostFlow: HostStep(); break;
        case kGuestFlow: GuestStep(); break;
        case kQuickFlow: QuickStep(); break;
        default: break;
    }
}

void GameManager::HostStep() {
    switch (isfirst) {
        case 0:
            print("waitHosts");
            // Replaces the answer to the request itself, unread; the id and pass come in the
            // message after it.
            res();
            isfirst = 1;
            break;
        case 1: {
            const Bytes& m = message();
            if (m.size() < 8) {
                Refused();
                break;
            }
            id = I32(m, 0);
            pass = I32(m, 4);
            print("id" + std::to_string(id));
            print("WPlayer");
            isfirst = 2;
            break;
        }
        case 2: isfirst = 3; break;
        case 3:
            // Steps 3 and 4 alternate, polling with an empty message until an answer starts with
            // 0x01. That answer stays in rest, so the first exchange hands it to resiver.
            send(std::nullopt);
            res();
            isfirst = 4;
            break;
        case 4: {
            const Bytes& m = message();
            if (!m.empty() && m[0] == 0x01) {
                print("gs");
                isfirst = kExchangeStep;
            } else {
                isfirst = 3;  // an echo of the poll
            }
            break;
        }
        case kExchangeStep:
            if (GameR()) GameS();
            break;
        default: break;
    }
}

void GameManager::GuestStep() {
    switch (isfirst) {
        case 0:
            print("wait");
            isfirst = 3;
            break;
        case 3:
            res();
            isfirst = 4;
            break;
        case 4: {
            const Bytes& m = message();
            if (!m.empty() && m[0] == 0x01) {
                print("gs");
                isfirst = kExchangeStep;
            } else {
                Refused();
            }
            break;
        }
        case kExchangeStep:
            // A room that has ended gets no further table: the relay would read it as a request.
            if (!IsEnd(message())) GameS();
            // Comes after the end test, since GameR replaces or drops the message being tested.
            GameR();
            break;
        default: break;
    }
}

void GameManager::QuickStep() {
    switch (isfirst) {
        case 0:
            res();
            isfirst = 1;
            break;
        case 1: {
            const Bytes& m = message();
            // 3 becomes flow 0 and 4 becomes flow 1; the next Update restarts in that flow at step
            // 0 without sending a new request.
            if (m.size() == 1 && (m[0] == 0x03 || m[0] == 0x04)) {
                (*bstos)[0] = static_cast<std::uint8_t>(m[0] - 3);
                isfirst = 0;
            } else {
                Refused();
            }
            break;
        }
        default: break;
    }
}

// m refers to the result held by rest, so it is delivered and tested before res(). An empty
// message is not delivered, but the next read still starts.
bool GameManager::GameR() {
    const Bytes& m = message();
    if (!m.empty()) {
        if (resiver) resiver->Invoke(m);
        if (IsEnd(m)) {
            RoomEnded();
            return false;
        }
    }
    res();
    return true;
}

void GameManager::GameS() {
    send(std::move(bsk));
    // A moved-from optional still holds a value; the reset makes later exchanges send the empty
    // message until bsk is set again.
    bsk.reset();
}

void GameManager::Refused() {
    CloseConnection();
    print("dc");
}

// The socket stays open, so Update returns to exchanging empty messages and a new request can
// follow.
void GameManager::RoomEnded() {
    hasroom = false;
    bstos.reset();
    bsk.reset();
    isfirst = 0;
    rest.reset();
}

}  // namespace varnel
