// Feeds arbitrary bytes to the relay's reading of its peers: the stream is cut
// into length-prefixed messages as a connection would send them; each one is
// read as a request of the request phase and as a member's table, kept tables
// go into a room's 20 slots, and every member's slot block is built. A request
// must be classified as its first byte says (an enter's room and pass are its
// bytes 1 to 8), only tables whose header fills them exactly are kept, and a
// slot block is exactly the kept tables with blanks everywhere else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "game/net/RoomProtocol.h"

namespace {

using varnel::RoomProtocol;
using Bytes = RoomProtocol::Bytes;
using K = RoomProtocol::Request::Kind;

#define check(ok)                                                                          \
    do {                                                                                   \
        if (!(ok)) {                                                                       \
            std::fprintf(stderr, "fuzz_relay: check failed at line %d: %s\n", __LINE__, #ok); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::shared_ptr<const Bytes>, RoomProtocol::kSlots> slots{};
    std::size_t at = 0;
    int slot = 0;
    bool registered = false;  // a quick-join room is open
    std::int32_t guests = 0;    // quick-join guests sent to it
    while (size - at >= 4) {
        const std::int32_t n = RoomProtocol::ReadInt(std::span<const std::uint8_t>(data + at, 4), 0);
        at += 4;
        if (n < 0 || static_cast<std::size_t>(n) > size - at) break;  // a reader refuses it (or waits)
        const std::span<const std::uint8_t> m(data + at, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);

        const auto r = RoomProtocol::ParseRequest(m);
        if (m.empty()) check(r.kind == K::KeepAlive);
        else if (m[0] == 0) check(r.kind == K::Create);
        else if (m[0] == 1 && m.size() < 9) check(r.kind == K::ShortEnter);
        else if (m[0] == 1) check(r.kind == K::Enter && r.room == RoomProtocol::ReadInt(m, 1) &&
                                  r.pass == RoomProtocol::ReadInt(m, 5));
        else if (m[0] == 2) check(r.kind == K::QuickJoin);
        else check(r.kind == K::NotARequest);
        if (r.kind == K::QuickJoin) {
            // A second byte that is odd stands for the quick-join room having ended meanwhile.
            if (m.size() > 1 && (m[1] & 1)) registered = false;
            if (RoomProtocol::QuickJoinMakesRoom(registered, guests)) {
                registered = true;
                guests = 0;
            } else {
                ++guests;
            }
            check(guests >= 0 && guests <= RoomProtocol::kQuickJoinGuests);
        }

        const bool kept = RoomProtocol::WellFormedTable(m);
        if (kept) {
            check(m.size() >= 24);
            std::int64_t sum = 24;
            for (int i = 0; i < 6; ++i) sum += RoomProtocol::ReadInt(m, static_cast<std::size_t>(4 * i));
            check(sum == static_cast<std::int64_t>(m.size()));
        }
        slots[static_cast<std::size_t>(slot)] = kept ? std::make_shared<const Bytes>(m.begin(), m.end()) : nullptr;
        slot = (slot + 1) % RoomProtocol::kSlots;

        for (int own = 0; own < RoomProtocol::kSlots; ++own) {
            const Bytes block = RoomProtocol::SlotBlock(slots, own);
            std::size_t p = 0;
            for (int j = 0; j < RoomProtocol::kSlots; ++j) {
                const auto& t = slots[static_cast<std::size_t>(j)];
                if (j == own || !t) {
                    check(block.size() - p >= 24);
                    for (int b = 0; b < 24; ++b) check(block[p + static_cast<std::size_t>(b)] == 0);
                    p += 24;
                } else {
                    check(block.size() - p >= t->size());
                    check(std::equal(t->begin(), t->end(), block.begin() + static_cast<std::ptrdiff_t>(p)));
                    p += t->size();
                }
            }
            check(p == block.size());
        }
    }
    return 0;
}
