#pragma once
// Stream sockets of the device, behind a small service that tests replace.
//
// Every call returns at once: connections and listeners are non-blocking, and
// the caller makes progress by calling again (a read or write that cannot go on
// now answers WouldBlock). The default service is POSIX TCP; tests put an
// in-memory network (MemorySocketService) or a single in-memory pair in its place.
//
//   auto svc = SocketService::Current();
//   std::string err;
//   auto listener = svc->Listen(*SocketAddress::Parse("127.0.0.1", 0, err), err);

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "engine/core/Platform.h"

namespace engine {

struct SocketAddress {
    IPAddress ip;
    std::uint16_t port = 0;

    // A numeric IPv4 or IPv6 address (no name lookup, so it never blocks), or
    // "localhost" for 127.0.0.1, with a port in 0..65535. Anything else: nullopt
    // and a one-line reason in `error`.
    static std::optional<SocketAddress> Parse(const std::string& host, long port, std::string& error);
    // "1.2.3.4:80" or "[::1]:80".
    std::string ToString() const;
    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

enum class IoStatus {
    Ok,          // `bytes` moved (at least one)
    WouldBlock,  // nothing can move now; try again later
    Closed,      // the peer ended the stream (reads only)
    Error,       // the connection failed; `error` says how
};

struct IoResult {
    IoStatus status = IoStatus::Ok;
    std::size_t bytes = 0;
    std::string error;
};

enum class ConnectState { Pending, Connected, Failed };

// One end of a byte stream.
class StreamConnection {
public:
    virtual ~StreamConnection() = default;
    // Progress of the connection attempt; Failed fills `error`.
    virtual ConnectState PollConnect(std::string& error) = 0;
    // Non-blocking write of a prefix of `data`; never raises SIGPIPE.
    virtual IoResult Write(std::span<const std::uint8_t> data) = 0;
    // Non-blocking read into a prefix of `into`.
    virtual IoResult Read(std::span<std::uint8_t> into) = 0;
    // A hint for the size of the stream's buffers in each direction.
    virtual void SetBufferSize(std::size_t /*bytes*/) {}
    // Ends the stream; reads and writes fail afterwards. Harmless twice.
    virtual void Close() = 0;
};

class StreamListener {
public:
    virtual ~StreamListener() = default;
    // The next waiting connection, already connected; none when no connection
    // waits (error empty) or when the listener failed (error set).
    virtual std::unique_ptr<StreamConnection> Accept(std::string& error) = 0;
    // The bound address (with the port the system chose for port 0).
    virtual SocketAddress LocalAddress() const = 0;
    virtual void Close() = 0;
};

class SocketService {
public:
    virtual ~SocketService() = default;
    // Starts connecting; the connection reports its progress through PollConnect.
    // None (with `error`) when the attempt cannot even start.
    virtual std::unique_ptr<StreamConnection> Connect(const SocketAddress& to, std::string& error) = 0;
    // Listens on `at`; none with `error` when the address cannot be bound.
    virtual std::unique_ptr<StreamListener> Listen(const SocketAddress& at, std::string& error) = 0;

    // The service in use (PosixSocketService unless replaced).
    static std::shared_ptr<SocketService> Current();
    // Replaces the service (none: back to the default).
    static void Replace(std::shared_ptr<SocketService> s);
};

// TCP over POSIX sockets: non-blocking descriptors, TCP_NODELAY, MSG_NOSIGNAL.
class PosixSocketService : public SocketService {
public:
    std::unique_ptr<StreamConnection> Connect(const SocketAddress& to, std::string& error) override;
    std::unique_ptr<StreamListener> Listen(const SocketAddress& at, std::string& error) override;
};

// An in-memory network for tests: listeners by address, connections as
// in-memory pairs. A connect to an address where nothing listens fails at its
// first poll ("connection refused"); port 0 picks a free port from 40000 up.
class MemorySocketService : public SocketService {
public:
    // `capacity`: bytes each direction holds before a write would block.
    explicit MemorySocketService(std::size_t capacity = 1 << 20);
    ~MemorySocketService() override;
    std::unique_ptr<StreamConnection> Connect(const SocketAddress& to, std::string& error) override;
    std::unique_ptr<StreamListener> Listen(const SocketAddress& at, std::string& error) override;

    // Two connected ends of one in-memory stream.
    static std::pair<std::unique_ptr<StreamConnection>, std::unique_ptr<StreamConnection>> Pair(
        std::size_t capacity = 1 << 20);

    struct Net;

private:
    std::shared_ptr<Net> net_;
};

}  // namespace engine
