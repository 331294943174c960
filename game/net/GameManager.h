#pragma once
// The room client: one device's session with the room relay (unrelated to the
// game's own ::GameManager). It holds the socket to the relay, asks for a room
// (create, enter or quick join), follows the relay's answers, and then every
// frame sends the device's latest table and hands every block the relay sends
// back to its receiver.
//
// Every send and every receive runs on a task of its own (GameManager::Task);
// the per-frame step never waits: it acts only when the last send and the
// last receive have both finished. Its task runner `GameManager::Task<T>` is
// also the relay's.
//
// Main thread only, except CloseConnection, which any thread may call (a new
// join closes the session it replaces while the main thread may still step it).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/net/Class1.h"
#include "game/net/IInvoke.h"
#include "game/net/Task.h"

namespace varnel {

class GameManager {
public:
    template <class T = bool>
    using Task = tasks::Task<T>;
    using Bytes = std::vector<std::uint8_t>;
    using SocketPtr = std::shared_ptr<ClassLibrary1::Class1::Socket>;

    // Flows, selected by the request's first byte once it is sent.
    static constexpr std::uint8_t kHostFlow = 0;
    static constexpr std::uint8_t kGuestFlow = 1;
    static constexpr std::uint8_t kQuickFlow = 2;
    static constexpr std::uint8_t kExchangeStep = 5;
    // The time-out (`sett`) of the socket a session is given: a relay that sends
    // nothing for this long, or trickles a message over longer, fails the receive
    // in progress, and the session ends as it does when the connection drops.
    static constexpr std::int32_t kSocketTimeoutMs = 10000;

    // The connection to the relay (set by Start).
    SocketPtr WS;
    // The table to send at the next exchange; cleared when sent.
    std::optional<Bytes> bsk;
    // Receives every non-empty block of the exchange (main thread).
    IInvoke<Bytes>* resiver = nullptr;
    // The step within the current flow.
    std::uint8_t isfirst = 0;
    // The request has been sent.
    bool hasroom = false;
    // The request; once sent its first byte selects the flow.
    std::optional<Bytes> bstos;
    // Room id and pass: from the greeting (host) or set before EnterRoom.
    std::int32_t id = 0;
    std::int32_t pass = 0;
    // Carried for the callers that set them; nothing reads them.
    std::string url;
    int delay = 0;
    std::atomic<bool> isfailed{false};

    GameManager() = default;
    ~GameManager();
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    void Start(SocketPtr socket) { WS = std::move(socket); }
    void send2(Bytes table) { bsk = std::move(table); }
    // The per-frame step.
    void Update();
    void CreateRoom();
    void EnterRoom();
    void Quick();
    // The socket is set and connected, and the request has been sent.
    bool hasRoom() const;
    // The socket is set and connected.
    bool isConnect() const;
    // Closes the socket; errors are ignored. Any thread.
    void CloseConnection();

    // Whether the session has reached the exchange (step 5 of its flow).
    bool exchanging() const { return hasroom && isfirst == kExchangeStep; }
    // Whether it hosts its room (the host flow).
    bool hosting() const { return hasroom && bstos && !bstos->empty() && (*bstos)[0] == kHostFlow; }

private:
    std::unique_ptr<Task<>> sendt;
    std::unique_ptr<Task<Bytes>> rest;

    void send(std::optional<Bytes> bs);
    void res();
    bool check() const;
    // The payload of the last finished receive (empty when none).
    const Bytes& message() const;
    // Hands on the last block and starts the next receive; false when the block ended the room.
    bool GameR();
    void GameS();
    void print(const std::string& v) const;
    // A refusal or an answer the flow cannot use: the session ends.
    void Refused();
    // The relay ended the room: back to the request state.
    void RoomEnded();
    void HostStep();
    void GuestStep();
    void QuickStep();
};

}  // namespace varnel
