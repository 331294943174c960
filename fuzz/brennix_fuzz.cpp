// Feeds arbitrary bytes to the key-value table as a peer could: parse them
// as one table and as a block of tables, then enumerate, search, change and
// serialise what comes out. Every step either works or fails with
// BrennixError; the sanitizers catch any read outside the arrays, and the
// checks below catch byte forms that do not survive a round trip.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "game/net/Brennix.h"

namespace {

using varnel::Brennix;
using varnel::BrennixError;
using Block = Brennix::Block;
using Value = Brennix::Value;

// A broken promise of the table: report which one and stop the run.
#define check(ok)                                                                  \
    do {                                                                           \
        if (!(ok)) {                                                               \
            std::fprintf(stderr, "fuzz_brennix: check failed at line %d: %s\n",     \
                         __LINE__, #ok);                                           \
            std::abort();                                                          \
        }                                                                          \
    } while (0)

// The byte form parses back into exactly itself.
void roundTrips(const Brennix& t) {
    const Block form = t.bin();
    Brennix again;
    again.bin(form);
    check(again.bin() == form);
}

// Codecs whose decode and encode give back the same bytes (the quaternion's
// float2 codes are decoded to floats and may come back one step apart).
bool exactCodec(std::uint8_t code) {
    return code != Brennix::Code::Quaternion && code != Brennix::Code::Transform;
}

template <class F>
void tolerate(F&& f) {
    try {
        f();
    } catch (const BrennixError&) {
    }
}

void exercise(Brennix& t) {
    roundTrips(t);
    std::vector<Brennix::Entry> entries;
    bool whole = true;
    try {
        entries = t.GetEnumerator();
    } catch (const BrennixError&) {
        whole = false;
    }
    if (whole) {
        // The indexer finds the first entry whose stored key bytes equal the
        // key's encoding (a hostile table may store a key in another form,
        // e.g. a bool as 05, which its decoded value then does not find).
        const Block kt = t.keytype(), kb = t.keybuff(), ks = t.keys();
        const Block vt = t.valuetype(), vb = t.valuesbuff(), vs = t.values();
        auto len = [](const Block& b, std::size_t i) {
            return std::size_t{b[4 * i]} | std::size_t{b[4 * i + 1]} << 8 |
                   std::size_t{b[4 * i + 2]} << 16 | std::size_t{b[4 * i + 3]} << 24;
        };
        for (std::size_t i = 0; i < entries.size() && i < 64; ++i) {
            const Value& key = entries[i].first;
            const Block want = Brennix::getbytes(key);
            Value expected;
            std::size_t ko = 0, vo = 0;
            for (std::size_t j = 0; j < entries.size(); ++j) {
                const std::size_t kl = len(kb, j), vl = len(vb, j);
                if (kt[j] == Brennix::gettype(key) &&
                    Block(ks.begin() + ko, ks.begin() + ko + kl) == want) {
                    expected = Brennix::getobj(
                        std::span<const std::uint8_t>(vs.data() + vo, vl), vt[j]);
                    break;
                }
                ko += kl;
                vo += vl;
            }
            const Value found = t[key];
            check(Brennix::gettype(found) == Brennix::gettype(expected));
            check(Brennix::getbytes(found) == Brennix::getbytes(expected));
        }
        // What parses rebuilds into a table that holds the same entries.
        Brennix rebuilt;
        for (const auto& [k, v] : entries) rebuilt.addobj(k, v, false);
        const auto again = rebuilt.GetEnumerator();
        check(again.size() == entries.size());
        for (std::size_t i = 0; i < again.size(); ++i) {
            const auto kc = Brennix::gettype(entries[i].first);
            const auto vc = Brennix::gettype(entries[i].second);
            check(Brennix::gettype(again[i].first) == kc);
            check(Brennix::gettype(again[i].second) == vc);
            if (exactCodec(kc))
                check(Brennix::getbytes(again[i].first) == Brennix::getbytes(entries[i].first));
            if (exactCodec(vc))
                check(Brennix::getbytes(again[i].second) == Brennix::getbytes(entries[i].second));
        }
        roundTrips(rebuilt);
    }

    // Changes either work or fail with the table's error, and leave a table
    // whose byte form still round-trips.
    const Value key = entries.empty() ? Value(std::int32_t{0}) : entries.front().first;
    tolerate([&] { t.addobj(std::string("fz"), std::int32_t{1}, true); });
    tolerate([&] { (void)t[std::string("fz")]; });
    tolerate([&] { t.Replace(key, Block{1, 2, 3}); });
    tolerate([&] { t.remove(std::int32_t{0}); });
    t.addobj(Value{}, Value{}, false);
    roundTrips(t);
    check(!t.block());  // no error kept the lock
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    Brennix one;
    one.bin(input);
    // The parse never holds more than the input (or the 24-byte empty form).
    check(one.bin().size() <= (size < 24 ? 24 : size));
    exercise(one);
    // Parsing again into a table that has storage of its own (or a share of
    // a split block) gives exactly what a fresh parse gives.
    Brennix fresh;
    fresh.bin(input);
    one.bin(input);
    check(one.bin() == fresh.bin());

    try {
        auto tables = Brennix::getArray(input);
        check(tables.size() <= size / 24);
        if (tables.size() > 1) {
            // The first table lets go of its share; its sibling keeps its bytes.
            const Block second = tables[1].bin();
            tables[0].bin(input);
            check(tables[0].bin() == fresh.bin());
            check(tables[1].bin() == second);
        }
        for (auto& t : tables) exercise(t);
    } catch (const BrennixError&) {
    }
    return 0;
}
