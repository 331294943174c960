#pragma once
// The hosting road of a device: the socket plugin's server and the accept loop
// that hands every accepted connection to the relay. The session controller's
// host button and `tollvane host` run it the same way:
//
//   Hosting h;
//   // once per frame, on the main thread, until it is not Retry:
//   switch (h.TryStart(address, port)) { ... }
//   h.StartAccepting(timeout, buffer);   // the accept thread
//   h.hosted();                          // the accept thread runs
//   h.Stop();                            // server stopped, accept thread ended (main thread)
//
// The server start is tried once per call, up to kStartTries calls, then
// given up with the plugin's reason (error()). Stopping destroys the server
// (the accept that waits fails), sets the stop flag and waits, running the
// bridge's passes itself, until the accept thread has ended. Relay connections
// already served are not touched (UserM::CloseAll ends them).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Platform.h"

namespace varnel {

class Hosting {
public:
    // Frames per second of the hosting program's main loop (`tollvane host`):
    // the bridge's queued calls wait for the passes of the next frame.
    static constexpr int kDefaultFps = 200;
    // Server-start tries (one per frame) before hosting gives up.
    static constexpr int kStartTries = 50;
    // What every accepted socket is given with `sett` and `setbuf`.
    static constexpr int kTimeout = 5000;
    static constexpr int kBuffer = 100;
    // The line the host request writes before it starts the server.
    static constexpr const char* kStartLine = "Server has started on 127.0.0.1:80.\nWaiting for a connection...";

    enum class Start { Listening, Retry, GaveUp };

    Hosting();
    ~Hosting();
    Hosting(const Hosting&) = delete;
    Hosting& operator=(const Hosting&) = delete;

    // One try of the server start on the main thread.
    Start TryStart(const std::string& host, std::int32_t port);
    // Why the last try failed.
    const std::string& error() const { return error_; }
    // Starts the accept thread; every accepted socket gets sett(timeout) and
    // setbuf(buffer) and is handed to a new relay connection.
    void StartAccepting(std::int32_t timeout = kTimeout, std::int32_t buffer = kBuffer);
    // The accept thread runs.
    bool hosted() const;
    // Connections the accept thread has handed to the relay.
    std::uint64_t accepted() const;
    // Stops hosting (main thread); at once when not hosting.
    void Stop();

private:
    struct Shared;
    std::shared_ptr<Shared> s_;
    engine::Thread thread_;
    std::string host_;
    std::int32_t port_ = 0;
    int tries_ = 0;
    std::string error_;
};

}  // namespace varnel
