#pragma once
// The socket plugin: the platform class "ir.veltrum.sorquin.ExampleInstrumentedTest"
// that the socket bridge calls by method name, implemented over the engine's
// socket service (POSIX TCP unless replaced) and clock.
//
// Every call returns at once. Connects, accepts, sends and reads are started
// by one call and make progress inside the polling calls ("getcc", "getc",
// "waits", "waitr"). The calls, as the bridge makes them:
//
//   Initf(host, port) -> bool    listen there; true at once when already listening there
//   Disposef()                   stop listening; accepts still pending fail
//   connect(host, port) -> id    a new socket that connects (a deadline applies)
//   accept() -> id               a new socket that takes the next incoming connection
//   getcc(id) -> bool            the connect or accept is still pending
//   getc(id) -> bool             the socket is connected
//   sett(id, ms)                 a read or send in progress that moves no byte for
//                                `ms` milliseconds fails, and so does a read whose
//                                bytes have not all come `ms` after its first one
//                                (0 or less: no time-out)
//   setbuf(id, kib)              the socket's kernel buffers, in KiB
//   Send(id, bytes)              starts sending the whole array
//   waits(id) -> bool            the last send is still in progress
//   Resive(id, n)                starts reading exactly n bytes (n above the read
//                                limit or negative: refused before anything is allocated)
//   waitr(id) -> bytes or none   none until the read is complete
//   Close(id)                    closes the socket; unknown ids are ignored
//
// Ids count from 1 upward and are never reused (never 0 or -1). Bytes cross
// the bridge as signed values s = b - 128; the wire carries the unsigned bytes
// b = s + 128, so the network sees exactly the library's own bytes. Host
// names are not looked up (a lookup would block the main thread): an address
// must be numeric (or "localhost"), and anything else fails with a clear error.
// A failed socket reports getc false; its "waits" and "waitr" then fail with
// the reason (java.io.IOException: ...).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/android/AndroidJavaClass.h"
#include "engine/core/Sockets.h"

namespace engine::android {

struct SocketPluginSettings {
    // The largest single read ("Resive"), in bytes.
    std::size_t maxRead = 16u << 20;
    // A connect that has not finished after this long fails.
    int connectTimeoutMs = 10000;
};

class SocketPlugin {
public:
    static constexpr const char* kClassName = "ir.veltrum.sorquin.ExampleInstrumentedTest";
    using Settings = SocketPluginSettings;

    // `service` none: the engine's socket service in use at each call.
    explicit SocketPlugin(std::shared_ptr<SocketService> service = nullptr, Settings settings = {});
    ~SocketPlugin();
    SocketPlugin(const SocketPlugin&) = delete;
    SocketPlugin& operator=(const SocketPlugin&) = delete;

    // Registers a fresh plugin under kClassName (replacing the one there) and returns it.
    static std::shared_ptr<SocketPlugin> Install(std::shared_ptr<SocketService> service = nullptr,
                                                 Settings settings = {});
    // The plugin registered under kClassName, installing the default one when there is none.
    static std::shared_ptr<SocketPlugin> Current();
    // The method table of this plugin, with the static fields "host" and "port".
    JavaClassDef Definition();

    bool Initf(const std::string& host, std::int32_t port);
    void Disposef();
    std::int32_t connect(const std::string& host, std::int32_t port);
    std::int32_t accept();
    bool getcc(std::int32_t id);
    bool getc(std::int32_t id);
    void sett(std::int32_t id, std::int32_t t);
    void setbuf(std::int32_t id, std::int32_t t);
    void Send(std::int32_t id, const SByteArray& data);
    bool waits(std::int32_t id);
    void Resive(std::int32_t id, std::int32_t n);
    std::optional<SByteArray> waitr(std::int32_t id);
    void Close(std::int32_t id);

    // The address the server listens on (the chosen port for port 0), when it does.
    std::optional<SocketAddress> listening() const;
    // Why the last "Initf" answered false (its caller reports it; the plugin logs nothing for it).
    std::string lastError() const;
    // Sockets not yet closed.
    std::size_t openSockets() const;
    // Closes every socket and the server (the program is stopping).
    void CloseAll();

private:
    struct Sock;
    Sock& Find(std::int32_t id, const char* what);
    std::int32_t Add(std::unique_ptr<Sock> s);
    void Pump(Sock& s);
    void Fail(Sock& s, const std::string& why);
    SocketService& Service();

    mutable std::mutex mu_;
    std::shared_ptr<SocketService> service_;
    std::shared_ptr<SocketService> held_;  // the service a listener or socket came from
    Settings settings_;
    std::unique_ptr<StreamListener> listener_;
    std::optional<SocketAddress> listenAsked_;  // the address Initf was given
    std::map<std::int32_t, std::unique_ptr<Sock>> socks_;
    std::string lastError_;
    std::int32_t nextId_ = 1;
};

}  // namespace engine::android
