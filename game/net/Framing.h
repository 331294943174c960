#pragma once
// Framing of every message of the multiplayer library, both directions:
// a signed 32-bit little-endian payload length N, then N payload bytes.
// A message is written as two socket writes (the length, then the payload
// when N > 0) and read as exactly 4 bytes, then exactly N. The empty message
// (N = 0) is the keep-alive and the empty answer.
//
// A negative length, or one above the reader's limit, fails the read with
// FramingError before anything is allocated for the payload; the stream can no
// longer be trusted after it, so the caller ends the connection.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "game/net/Class1.h"

namespace varnel {

class FramingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Framing {
    using Bytes = std::vector<std::uint8_t>;

    // The largest member table the relay keeps, and the largest message any
    // reader of the library accepts: a slot block of 20 such tables.
    static constexpr std::int32_t kMaxTable = 64 * 1024;
    static constexpr std::int32_t kMaxMessage = 20 * kMaxTable;

    static std::array<std::uint8_t, 4> Prefix(std::int32_t n);
    static std::int32_t ParsePrefix(std::span<const std::uint8_t, 4> b);

    // Sends one message (blocks until the plugin has sent it).
    static void Write(ClassLibrary1::Class1::Socket& ws, std::span<const std::uint8_t> payload);
    // Reads one message; FramingError for a length outside 0..limit.
    static Bytes Read(ClassLibrary1::Class1::Socket& ws, std::int32_t limit = kMaxMessage);
};

}  // namespace varnel
