#include "tests/support/RelayClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace testing_support {

Bytes LittleEndian(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

std::int32_t ReadLittleEndian(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

RelayClient::RelayClient(std::uint16_t port, std::chrono::seconds patience) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        Close();
        throw std::runtime_error("connect");
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{static_cast<time_t>(patience.count()), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

RelayClient::~RelayClient() { Close(); }

void RelayClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RelayClient::Raw(const Bytes& b) {
    if (::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(b.size()))
        throw std::runtime_error("send");
}

void RelayClient::Send(const Bytes& payload) {
    Bytes f = LittleEndian(static_cast<std::int32_t>(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    Raw(f);
}

Bytes RelayClient::Recv() {
    Bytes head = Exact(4);
    return Exact(static_cast<std::size_t>(ReadLittleEndian(head.data())));
}

bool RelayClient::ClosedByRelay(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::uint8_t b[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) > 0) {
            const ssize_t n = ::recv(fd_, b, sizeof b, MSG_DONTWAIT);
            if (n == 0) return true;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
    }
}

Bytes RelayClient::Exact(std::size_t n) {
    Bytes out(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
        if (r <= 0) throw std::runtime_error("the relay closed the connection or sent nothing in time");
        got += static_cast<std::size_t>(r);
    }
    return out;
}

}  // namespace testing_support
