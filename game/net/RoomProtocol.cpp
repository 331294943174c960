/*
 * Reads a peer's bytes as requests and tables, and joins a room's tables into one block, keeping
 * no state between calls. UserM parses requests here, checks a table before storing it, and builds
 * the block a member receives from the stored tables.
 */
#include "game/net/RoomProtocol.h"

namespace varnel {

RoomProtocol::Request RoomProtocol::ParseRequest(std::span<const std::uint8_t> m) {
    using K = Request::Kind;
    if (m.empty()) return {K::KeepAlive};
    switch (m[0]) {
        case 0: return {K::Create};
        case 1:
            // ReadInt checks no bounds, so the size is tested before bytes 1 to 8 are read.
            if (m.size() < 9) return {K::ShortEnter};
            return {K::Enter, ReadInt(m, 1), ReadInt(m, 5)};
        case 2: return {K::QuickJoin};
        default: return {K::NotARequest};
    }
}

bool RoomProtocol::WellFormedTable(std::span<const std::uint8_t> t) {
    if (t.size() < kEmptyTableSize) return false;
    std::int64_t len[6];
    std::int64_t sum = static_cast<std::int64_t>(kEmptyTableSize);
    for (int i = 0; i < 6; ++i) {
        len[i] = ReadInt(t, static_cast<std::size_t>(4 * i));
        if (len[i] < 0) return false;
        sum += len[i];
    }
    // Two codes give lengths 2, 8, k, 2, 8, v and a size of 24 + 20 + k + v. The 64-bit sums keep
    // huge lengths from wrapping round to a match.
    return len[1] == 4 * len[0] && len[4] == 4 * len[3] && len[0] == len[3] &&
           sum == static_cast<std::int64_t>(t.size());
}

RoomProtocol::Bytes RoomProtocol::SlotBlock(const std::array<std::shared_ptr<const Bytes>, kSlots>& tables,
                                            int own) {
    auto blank = [&](int j) {
        const auto& t = tables[static_cast<std::size_t>(j)];
        return j == own || !t || t->size() < kEmptyTableSize;
    };
    std::size_t size = 0;
    for (int j = 0; j < kSlots; ++j) size += blank(j) ? kEmptyTableSize : tables[static_cast<std::size_t>(j)]->size();
    Bytes out;
    out.reserve(size);
    for (int j = 0; j < kSlots; ++j) {
        if (blank(j)) out.insert(out.end(), kEmptyTableSize, 0);
        else out.insert(out.end(), tables[static_cast<std::size_t>(j)]->begin(), tables[static_cast<std::size_t>(j)]->end());
    }
    return out;
}

}  // namespace varnel
