#pragma once
// The relay's reading of what peers send, apart from any socket: the requests
// of the request phase, the check of a member's table, and the slot block.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace varnel {

struct RoomProtocol {
    using Bytes = std::vector<std::uint8_t>;
    static constexpr int kSlots = 20;
    static constexpr std::size_t kEmptyTableSize = 24;

    // One message of the request phase.
    struct Request {
        enum class Kind { KeepAlive, Create, Enter, QuickJoin, ShortEnter, NotARequest } kind;
        std::int32_t room = 0;  // Enter
        std::int32_t pass = 0;  // Enter
    };
    // Empty: a keep-alive; 0x00 create, 0x01 + room + pass enter (9 bytes or more),
    // 0x02 quick join (later bytes ignored); an enter shorter than 9 bytes and any
    // other first byte end the connection.
    static Request ParseRequest(std::span<const std::uint8_t> m);

    // Whether a member's table agrees with its size: a 24-byte header of six
    // non-negative lengths (N codes, 4N key lengths, keys, N codes, 4N value
    // lengths, values) that fill the block exactly.
    static bool WellFormedTable(std::span<const std::uint8_t> t);

    // The block for the member in slot `own`: every slot's table in slot order,
    // with the member's own slot, an empty slot and a table shorter than 24
    // bytes each sent as 24 zero bytes.
    static Bytes SlotBlock(const std::array<std::shared_ptr<const Bytes>, kSlots>& tables, int own);

    // Guests a quick-join room is sent before the next quick join makes a room of its own.
    static constexpr std::int32_t kQuickJoinGuests = 19;
    // Whether a quick join makes a new room and hosts it: when the current
    // quick-join room is no longer registered (or there is none yet), or when
    // it has been sent its 19 guests. Otherwise the request is that room's guest.
    static bool QuickJoinMakesRoom(bool roomRegistered, std::int32_t guestsSent) {
        return !roomRegistered || guestsSent >= kQuickJoinGuests;
    }

    static std::int32_t ReadInt(std::span<const std::uint8_t> b, std::size_t at) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[at]) |
                                         static_cast<std::uint32_t>(b[at + 1]) << 8 |
                                         static_cast<std::uint32_t>(b[at + 2]) << 16 |
                                         static_cast<std::uint32_t>(b[at + 3]) << 24);
    }
};

}  // namespace varnel
