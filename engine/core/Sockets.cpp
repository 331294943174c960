/*
 * Provides non-blocking byte streams in two forms, over the system's TCP sockets and over queues
 * in memory, behind one replaceable service. A caller takes the service from Current, makes an
 * address with Parse, then calls Connect or Listen; a connection from Connect is polled until it
 * reports Connected, while Accept hands out connections that already are. Failures come back as a
 * status or a null pointer with a text. One mutex guards the service pointer, another the
 * in-memory port table, and each direction of an in-memory stream has its own.
 */
#include "engine/core/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace engine {

// ---------------------------------------------------------------- addresses

std::optional<SocketAddress> SocketAddress::Parse(const std::string& host, long port, std::string& error) {
    // The port arrives as a long so that it can be checked before narrowing; 65536 would otherwise
    // turn into port 0.
    if (port < 0 || port > 65535) {
        error = "port " + std::to_string(port) + " is outside 0..65535";
        return std::nullopt;
    }
    SocketAddress a;
    a.port = static_cast<std::uint16_t>(port);
    // The name stands for the IPv4 loopback only; ::1 has to be written out.
    const std::string h = host == "localhost" ? "127.0.0.1" : host;
    if (::inet_pton(AF_INET, h.c_str(), a.ip.bytes.data()) == 1) return a;
    std::string v6 = h;
    // Accepts the bracketed form that ToString writes: "[::1]" becomes "::1". The size test leaves
    // a bare "[]" as it is, which then fails to parse.
    if (v6.size() > 2 && v6.front() == '[' && v6.back() == ']') v6 = v6.substr(1, v6.size() - 2);
    if (::inet_pton(AF_INET6, v6.c_str(), a.ip.bytes.data()) == 1) {
        a.ip.v6 = true;
        return a;
    }
    error = "'" + host + "' is not a numeric address (host names are not looked up here)";
    return std::nullopt;
}

std::string SocketAddress::ToString() const {
    // An IPv6 address contains colons itself, so the brackets keep the port apart from it.
    return ip.v6 ? "[" + ip.ToString() + "]:" + std::to_string(port) : ip.ToString() + ":" + std::to_string(port);
}

// ---------------------------------------------------------------- service in use

namespace {
// Guards the pointer in Svc(), which both functions below read or write only while holding it.
std::mutex g_svcMu;
std::shared_ptr<SocketService>& Svc() {
    static auto* s = new std::shared_ptr<SocketService>();  // never destroyed: threads may ask at exit
    return *s;
}
}  // namespace

std::shared_ptr<SocketService> SocketService::Current() {
    std::lock_guard lock(g_svcMu);
    // The default is made on first use, and again after Replace was given null. The caller
    // receives its own shared pointer, so a service it still holds outlives a later Replace.
    if (!Svc()) Svc() = std::make_shared<PosixSocketService>();
    return Svc();
}

void SocketService::Replace(std::shared_ptr<SocketService> s) {
    std::lock_guard lock(g_svcMu);
    Svc() = std::move(s);
}

// ---------------------------------------------------------------- POSIX

namespace {

std::string ErrnoText(const char* what, int e) { return std::string(what) + ": " + std::strerror(e); }

// Fills ss for either family and returns the length of the structure really used, which connect
// and bind need. The port is converted to network byte order; the address bytes are copied as they
// are, since inet_pton already wrote them in that order.
socklen_t ToSockaddr(const SocketAddress& a, sockaddr_storage& ss) {
    std::memset(&ss, 0, sizeof ss);
    if (a.ip.v6) {
        auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
        s6->sin6_family = AF_INET6;
        s6->sin6_port = htons(a.port);
        std::memcpy(&s6->sin6_addr, a.ip.bytes.data(), 16);
        return sizeof(sockaddr_in6);
    }
    auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(a.port);
    std::memcpy(&s4->sin_addr, a.ip.bytes.data(), 4);
    return sizeof(sockaddr_in);
}

// The reverse of ToSockaddr. A family other than AF_INET6 is read as IPv4.
SocketAddress FromSockaddr(const sockaddr_storage& ss) {
    SocketAddress a;
    if (ss.ss_family == AF_INET6) {
        const auto* s6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        a.ip.v6 = true;
        std::memcpy(a.ip.bytes.data(), &s6->sin6_addr, 16);
        a.port = ntohs(s6->sin6_port);
    } else {
        const auto* s4 = reinterpret_cast<const sockaddr_in*>(&ss);
        std::memcpy(a.ip.bytes.data(), &s4->sin_addr, 4);
        a.port = ntohs(s4->sin_port);
    }
    return a;
}

// Turns off Nagle's algorithm, so small writes are not held back to be merged with later ones. The
// result is ignored because the stream works without the option.
void NoDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Owns the descriptor and closes it on destruction; fd_ is -1 once closed. connected is false when
// the connect call is still in progress, and PollConnect then settles it.
class PosixConnection : public StreamConnection {
public:
    PosixConnection(int fd, bool connected) : fd_(fd), connected_(connected) {}
    ~PosixConnection() override { Close(); }

    ConnectState PollConnect(std::string& error) override {
        if (fd_ < 0) {
            error = "the socket is closed";
            return ConnectState::Failed;
        }
        if (connected_) return ConnectState::Connected;
        pollfd p{fd_, POLLOUT, 0};
        // A timeout of 0 makes poll report the present state without waiting.
        const int r = ::poll(&p, 1, 0);
        if (r == 0) return ConnectState::Pending;
        if (r < 0) {
            // An interrupted poll says nothing about the connection, so the caller just asks
            // again.
            if (errno == EINTR) return ConnectState::Pending;
            error = ErrnoText("poll", errno);
            return ConnectState::Failed;
        }
        // A socket turns writable when the attempt ends, whether it succeeded or not. Only
        // SO_ERROR tells the two apart: 0 means connected, anything else is the errno of the
        // failed connect.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) {
            error = ErrnoText("connect", err);
            return ConnectState::Failed;
        }
        connected_ = true;
        return ConnectState::Connected;
    }

    IoResult Write(std::span<const std::uint8_t> data) override {
        if (fd_ < 0) return {IoStatus::Error, 0, "the socket is closed"};
        if (data.empty()) return {IoStatus::Ok, 0, {}};
        for (;;) {
            // The kernel may take fewer bytes than offered, so the caller has to send the rest
            // from the returned count on. MSG_NOSIGNAL turns a broken pipe into an error code
            // instead of a signal that would end the process.
            const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) return {IoStatus::Ok, static_cast<std::size_t>(n), {}};
            if (errno == EINTR) continue;
            // A socket that is not connected yet counts as unable to move data now, not as a
            // failure.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN) return {IoStatus::WouldBlock, 0, {}};
            return {IoStatus::Error, 0, ErrnoText("send", errno)};
        }
    }

    IoResult Read(std::span<std::uint8_t> into) override {
        if (fd_ < 0) return {IoStatus::Error, 0, "the socket is closed"};
        // Must come before recv: a zero-length read can also return 0, which below means that the
        // peer closed.
        if (into.empty()) return {IoStatus::Ok, 0, {}};
        for (;;) {
            const ssize_t n = ::recv(fd_, into.data(), into.size(), MSG_DONTWAIT);
            if (n > 0) return {IoStatus::Ok, static_cast<std::size_t>(n), {}};
            if (n == 0) return {IoStatus::Closed, 0, "the peer closed the connection"};
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN) return {IoStatus::WouldBlock, 0, {}};
            return {IoStatus::Error, 0, ErrnoText("recv", errno)};
        }
    }

    void SetBufferSize(std::size_t bytes) override {
        if (fd_ < 0) return;
        // Clamped to 4 KiB..64 MiB, which also keeps the cast to int in range: a request for 1000
        // becomes 4096. The calls' results are ignored, as the size is only a hint.
        const int n = static_cast<int>(std::clamp<std::size_t>(bytes, 4096, 64u << 20));
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &n, sizeof n);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &n, sizeof n);
    }

    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        // Makes a second Close do nothing. Without it the destructor could close a descriptor
        // number that the system has since given to another socket.
        fd_ = -1;
    }

private:
    int fd_;
    bool connected_;
};

// Owns the listening descriptor. The bound address is kept as a copy, so LocalAddress still
// answers after Close.
class PosixListener : public StreamListener {
public:
    PosixListener(int fd, SocketAddress local) : fd_(fd), local_(local) {}
    ~PosixListener() override { Close(); }

    std::unique_ptr<StreamConnection> Accept(std::string& error) override {
        if (fd_ < 0) {
            error = "the listener is closed";
            return nullptr;
        }
        for (;;) {
            // On Linux an accepted socket does not inherit the listener's non-blocking mode, so
            // the flags are asked for again here.
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c >= 0) {
                NoDelay(c);
                return std::make_unique<PosixConnection>(c, true);
            }
            if (errno == EINTR) continue;
            // A connection that was reset while waiting, or a passing shortage: no connection now.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EPROTO ||
                errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM || errno == EPERM)
                return nullptr;
            error = ErrnoText("accept", errno);
            return nullptr;
        }
    }

    SocketAddress LocalAddress() const override { return local_; }

    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    SocketAddress local_;
};

}  // namespace

// Returns a connection both when the connect finished at once and when it is under way; null means
// that it could not start.
std::unique_ptr<StreamConnection> PosixSocketService::Connect(const SocketAddress& to, std::string& error) {
    const int fd = ::socket(to.ip.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = ErrnoText("socket", errno);
        return nullptr;
    }
    NoDelay(fd);
    sockaddr_storage ss;
    const socklen_t len = ToSockaddr(to, ss);
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&ss), len);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return std::make_unique<PosixConnection>(fd, true);
    // The usual outcome for a non-blocking TCP connect: the handshake goes on in the background
    // and PollConnect reports its end.
    if (errno == EINPROGRESS) return std::make_unique<PosixConnection>(fd, false);
    // The text is built before the descriptor is closed, because close may change errno.
    error = ErrnoText("connect", errno);
    ::close(fd);
    return nullptr;
}

// Creates, binds and listens in that order; a failing step closes the descriptor before returning
// null.
std::unique_ptr<StreamListener> PosixSocketService::Listen(const SocketAddress& at, std::string& error) {
    const int fd = ::socket(at.ip.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = ErrnoText("socket", errno);
        return nullptr;
    }
    // Lets a restarted program bind its port again while old connections on it are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss;
    const socklen_t len = ToSockaddr(at, ss);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        error = ErrnoText(("bind " + at.ToString()).c_str(), errno);
        ::close(fd);
        return nullptr;
    }
    if (::listen(fd, 128) != 0) {
        error = ErrnoText("listen", errno);
        ::close(fd);
        return nullptr;
    }
    // For port 0 the system picks the port during bind, so the real address is read back. If that
    // fails, the requested address is reported.
    sockaddr_storage bound{};
    socklen_t blen = sizeof bound;
    SocketAddress local = at;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen) == 0) local = FromSockaddr(bound);
    return std::make_unique<PosixListener>(fd, local);
}

// ---------------------------------------------------------------- in memory

namespace {

// One direction of an in-memory stream.
struct Pipe {
    // Guards the fields below, which the connections at both ends use.
    std::mutex mu;
    std::deque<std::uint8_t> buf;
    // Set by the writing end's Close. The bytes already queued stay readable, and Read reports
    // Closed only after they are gone.
    bool writerClosed = false;
    // Set by the reading end's Close; later writes then fail as a reset connection.
    bool readerClosed = false;
};

// One end of an in-memory stream: reads from in_ and writes to out_, which the other end holds the
// opposite way round. A refused connection has neither pipe, only the text that PollConnect
// reports.
class MemoryConnection : public StreamConnection {
public:
    MemoryConnection(std::shared_ptr<Pipe> in, std::shared_ptr<Pipe> out, std::size_t capacity, std::string refused)
        : in_(std::move(in)), out_(std::move(out)), capacity_(capacity), refused_(std::move(refused)) {}
    ~MemoryConnection() override { Close(); }

    ConnectState PollConnect(std::string& error) override {
        if (!refused_.empty()) {
            error = refused_;
            return ConnectState::Failed;
        }
        if (closed_) {
            error = "the socket is closed";
            return ConnectState::Failed;
        }
        return ConnectState::Connected;
    }

    IoResult Write(std::span<const std::uint8_t> data) override {
        if (closed_ || !out_) return {IoStatus::Error, 0, "the socket is closed"};
        std::lock_guard lock(out_->mu);
        if (out_->readerClosed) return {IoStatus::Error, 0, "connection reset by peer"};
        if (data.empty()) return {IoStatus::Ok, 0, {}};
        // With a capacity of 10 and 7 bytes queued, room is 3, so a write of 5 moves 3 and the
        // caller offers the other 2 again. The comparison keeps the unsigned subtraction from
        // wrapping.
        const std::size_t room = capacity_ > out_->buf.size() ? capacity_ - out_->buf.size() : 0;
        if (room == 0) return {IoStatus::WouldBlock, 0, {}};
        const std::size_t n = std::min(room, data.size());
        out_->buf.insert(out_->buf.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        return {IoStatus::Ok, n, {}};
    }

    IoResult Read(std::span<std::uint8_t> into) override {
        if (closed_ || !in_) return {IoStatus::Error, 0, "the socket is closed"};
        std::lock_guard lock(in_->mu);
        if (into.empty()) return {IoStatus::Ok, 0, {}};
        if (in_->buf.empty())
            return in_->writerClosed ? IoResult{IoStatus::Closed, 0, "the peer closed the connection"}
                                     : IoResult{IoStatus::WouldBlock, 0, {}};
        const std::size_t n = std::min(into.size(), in_->buf.size());
        std::copy_n(in_->buf.begin(), n, into.begin());
        in_->buf.erase(in_->buf.begin(), in_->buf.begin() + static_cast<std::ptrdiff_t>(n));
        return {IoStatus::Ok, n, {}};
    }

    // Takes the two pipe locks one after the other, never together, so both ends can close at the
    // same time without a deadlock.
    void Close() override {
        if (closed_) return;
        closed_ = true;
        if (in_) {
            std::lock_guard lock(in_->mu);
            in_->readerClosed = true;
            // Nobody can read these bytes any more, so they are dropped at once.
            in_->buf.clear();
        }
        if (out_) {
            std::lock_guard lock(out_->mu);
            out_->writerClosed = true;
        }
    }

private:
    std::shared_ptr<Pipe> in_, out_;
    std::size_t capacity_;
    std::string refused_;
    bool closed_ = false;
};

}  // namespace

// State shared by the service and its listeners through shared pointers, so a listener keeps
// working after the service object is gone.
struct MemorySocketService::Net {
    struct Port {
        // Server ends made by Connect, oldest first, until Accept takes them.
        std::deque<std::unique_ptr<StreamConnection>> waiting;
        bool open = true;
    };
    std::mutex mu;
    std::map<std::uint16_t, std::shared_ptr<Port>> ports;
    // Where the search for a free port starts when Listen is asked for port 0.
    std::uint16_t nextPort = 40000;
    std::size_t capacity;
};

namespace {

// Shares its Port with the table in Net: Connect adds to the queue there and Accept takes from it,
// both under the lock of Net.
class MemoryListener : public StreamListener {
public:
    MemoryListener(std::shared_ptr<MemorySocketService::Net> net, std::shared_ptr<MemorySocketService::Net::Port> port,
                   SocketAddress local)
        : net_(std::move(net)), port_(std::move(port)), local_(local) {}
    ~MemoryListener() override { Close(); }

    std::unique_ptr<StreamConnection> Accept(std::string& error) override {
        std::lock_guard lock(net_->mu);
        if (!port_->open) {
            error = "the listener is closed";
            return nullptr;
        }
        if (port_->waiting.empty()) return nullptr;
        auto c = std::move(port_->waiting.front());
        port_->waiting.pop_front();
        return c;
    }

    SocketAddress LocalAddress() const override { return local_; }

    void Close() override {
        // Declared outside the inner block so that it is destroyed after the lock is released.
        // Destroying the connections closes them, which takes pipe locks and shows their clients a
        // closed peer.
        std::deque<std::unique_ptr<StreamConnection>> dropped;  // closed outside the lock
        {
            std::lock_guard lock(net_->mu);
            if (!port_->open) return;
            port_->open = false;
            dropped.swap(port_->waiting);
            auto it = net_->ports.find(local_.port);
            // Removes the entry only if it is still this listener's own; the port is then free for
            // another Listen.
            if (it != net_->ports.end() && it->second == port_) net_->ports.erase(it);
        }
    }

private:
    std::shared_ptr<MemorySocketService::Net> net_;
    std::shared_ptr<MemorySocketService::Net::Port> port_;
    SocketAddress local_;
};

}  // namespace

MemorySocketService::MemorySocketService(std::size_t capacity) : net_(std::make_shared<Net>()) {
    net_->capacity = capacity;
}
MemorySocketService::~MemorySocketService() = default;

// Crosses two pipes: what the first end writes to ab the second reads, and ba carries the other
// direction. The capacity applies to each direction separately.
std::pair<std::unique_ptr<StreamConnection>, std::unique_ptr<StreamConnection>> MemorySocketService::Pair(
    std::size_t capacity) {
    auto ab = std::make_shared<Pipe>();
    auto ba = std::make_shared<Pipe>();
    return {std::make_unique<MemoryConnection>(ba, ab, capacity, std::string()),
            std::make_unique<MemoryConnection>(ab, ba, capacity, std::string())};
}

// Looks the listener up by port number alone. The client end can write before the server end is
// accepted, because the bytes wait in the pipe.
std::unique_ptr<StreamConnection> MemorySocketService::Connect(const SocketAddress& to, std::string&) {
    std::lock_guard lock(net_->mu);
    auto it = net_->ports.find(to.port);
    // A refusal is still returned as a connection, so the caller meets it in PollConnect, as with
    // a TCP connect that fails later.
    if (it == net_->ports.end() || !it->second->open)
        return std::make_unique<MemoryConnection>(nullptr, nullptr, 0, "connect: Connection refused");
    auto [client, server] = Pair(net_->capacity);
    it->second->waiting.push_back(std::move(server));
    // The move is required: a structured binding is not moved implicitly on return, and a
    // unique_ptr cannot be copied.
    return std::move(client);
}

std::unique_ptr<StreamListener> MemorySocketService::Listen(const SocketAddress& at, std::string& error) {
    std::lock_guard lock(net_->mu);
    SocketAddress local = at;
    // Port 0 takes the next number not in the table: the first such call normally gets 40000 and
    // leaves nextPort at 40001. An explicit port already in the table is refused.
    if (local.port == 0) {
        while (net_->ports.count(net_->nextPort)) ++net_->nextPort;
        local.port = net_->nextPort++;
    } else if (net_->ports.count(local.port)) {
        error = "bind " + at.ToString() + ": Address already in use";
        return nullptr;
    }
    auto port = std::make_shared<Net::Port>();
    net_->ports[local.port] = port;
    return std::make_unique<MemoryListener>(net_, port, local);
}

}  // namespace engine
