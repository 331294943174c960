#pragma once
// A plain TCP client of a relay on 127.0.0.1 that speaks the library's framing
// (a 32-bit little-endian length, then the payload), for tests that play a
// room member, a hostile peer or a flood by hand.
//
//   testing_support::RelayClient c(port);
//   c.Send({2});                          // a quick join
//   Bytes answer = c.Recv();              // one framed message (10 s at most)
//   c.Raw({5, 0});                        // bytes as they are, no framing
//   bool gone = c.ClosedByRelay(5000ms);  // the relay closed the connection in time

#include <chrono>
#include <cstdint>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// The 4 little-endian bytes of `v`, and back.
Bytes LittleEndian(std::int32_t v);
std::int32_t ReadLittleEndian(const std::uint8_t* p);

class RelayClient {
public:
    // Connects to 127.0.0.1:`port` (throws std::runtime_error when it cannot);
    // a read that waits longer than `patience` fails.
    explicit RelayClient(std::uint16_t port, std::chrono::seconds patience = std::chrono::seconds(10));
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    void Close();
    // Sends the bytes as they are; throws when they cannot all be sent.
    void Raw(const Bytes& b);
    // Sends one framed message.
    void Send(const Bytes& payload);
    // Reads one framed message; throws when the relay closed the connection or sent nothing in time.
    Bytes Recv();
    // True when the relay closes the connection within `limit` (whatever it sends first is read away).
    bool ClosedByRelay(std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

private:
    Bytes Exact(std::size_t n);
    int fd_ = -1;
};

}  // namespace testing_support
