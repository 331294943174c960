/*
 * Carries whole messages over the socket's byte stream: the writer sends a four-byte length before
 * each payload, and the reader takes that length first to know how much to read next.
 */
#include "game/net/Framing.h"

#include <limits>
#include <string>

namespace varnel {

std::array<std::uint8_t, 4> Framing::Prefix(std::int32_t n) {
    const auto u = static_cast<std::uint32_t>(n);
    // Low byte first on any machine: 300 gives 44, 1, 0, 0.
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

std::int32_t Framing::ParsePrefix(std::span<const std::uint8_t, 4> b) {
    // Widened to unsigned first, so a high byte of 128 or more can't shift into an int's sign bit.
    const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return static_cast<std::int32_t>(u);
}

void Framing::Write(ClassLibrary1::Class1::Socket& ws, std::span<const std::uint8_t> payload) {
    if (payload.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw FramingError("a message of " + std::to_string(payload.size()) + " bytes cannot be framed");
    const auto prefix = Prefix(static_cast<std::int32_t>(payload.size()));
    // Prefix and payload are separate sends, so writers sharing a socket must take turns.
    ws.Send(Bytes(prefix.begin(), prefix.end()));
    if (!payload.empty()) ws.Send(Bytes(payload.begin(), payload.end()));
}

Framing::Bytes Framing::Read(ClassLibrary1::Class1::Socket& ws, std::int32_t limit) {
    Bytes head(4);
    ws.Receive(head);
    const std::int32_t n = ParsePrefix(std::span<const std::uint8_t, 4>(head.data(), 4));
    // Checked before the payload buffer is allocated, so the limit also bounds memory.
    if (n < 0 || n > limit)
        throw FramingError("a message length of " + std::to_string(n) + " is outside 0.." + std::to_string(limit));
    Bytes payload(static_cast<std::size_t>(n));
    if (n > 0) ws.Receive(payload);
    return payload;
}

}  // namespace varnel
