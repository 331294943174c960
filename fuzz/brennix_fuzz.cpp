// Feeds arbitrary bytes to the key-value table as a peer could: parse them
// as one table and as a block of tables, then enumerate, search, change and
// serialise what comes out, nested tables included. Every step either works
// or fails with BrennixError; the sanitizers catch any read outside the
// arrays, and the checks below catch byte forms that do not survive a round
// trip, walks that accept arrays which do not agree with each other (or
// refuse ones that do), lock misuse that is not refused, and float2 codes
// that break their rule for any float the input spells.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

std::size_t len32(const Block& b, std::size_t i) {
    return std::size_t{b[4 * i]} | std::size_t{b[4 * i + 1]} << 8 | std::size_t{b[4 * i + 2]} << 16 |
           std::size_t{b[4 * i + 3]} << 24;
}

// An independent reading of the six arrays: whether they agree (the same
// count in all four count arrays, lengths that are not negative and use up
// the keys and the values exactly), and whether every entry then decodes.
struct Reading {
    bool agree = false;
    bool decodes = false;
    std::size_t count = 0;
};

Reading read(const Brennix& t) {
    const Block kt = t.keytype(), kb = t.keybuff(), ks = t.keys();
    const Block vt = t.valuetype(), vb = t.valuesbuff(), vs = t.values();
    Reading r;
    const std::size_t n = kt.size();
    r.count = n;
    if (vt.size() != n || kb.size() != 4 * n || vb.size() != 4 * n) return r;
    std::uint64_t keyBytes = 0, valueBytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t kl = len32(kb, i), vl = len32(vb, i);
        if (kl > 0x7fffffff || vl > 0x7fffffff) return r;
        keyBytes += kl;
        valueBytes += vl;
    }
    if (keyBytes != ks.size() || valueBytes != vs.size()) return r;
    r.agree = true;
    r.decodes = true;
    std::size_t ko = 0, vo = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t kl = len32(kb, i), vl = len32(vb, i);
        try {
            (void)Brennix::getobj(std::span<const std::uint8_t>(ks.data() + ko, kl), kt[i]);
            (void)Brennix::getobj(std::span<const std::uint8_t>(vs.data() + vo, vl), vt[i]);
        } catch (const BrennixError&) {
            r.decodes = false;
        }
        ko += kl;
        vo += vl;
    }
    return r;
}

template <class F>
void tolerate(F&& f) {
    try {
        f();
    } catch (const BrennixError&) {
    }
}

// The table's lock: taken and released through `block`, asked for twice
// (an error, not a wait), released by a thread that does not hold it (an
// error), and free again after all of it.
void locks(Brennix& t) {
    check(!t.block());
    bool refused = false;
    try {
        t.block(false);
    } catch (const BrennixError&) {
        refused = true;
    }
    check(refused);
    t.block(true);
    check(t.block());
    refused = false;
    try {
        t.block(true);
    } catch (const BrennixError&) {
        refused = true;
    }
    check(refused);
    check(t.block());
    t.block(false);
    check(!t.block());
}

void exercise(Brennix& t, int depth);

// Nested tables met as values are walked and changed like any other.
void nested(const std::vector<Brennix::Entry>& entries, int depth) {
    if (depth >= 3) return;
    for (const auto& e : entries)
        if (const auto* inner = std::get_if<std::shared_ptr<Brennix>>(&e.second); inner && *inner)
            exercise(**inner, depth + 1);
}

void exercise(Brennix& t, int depth) {
    roundTrips(t);
    locks(t);
    const Reading reading = read(t);
    std::vector<Brennix::Entry> entries;
    bool whole = true;
    try {
        entries = t.GetEnumerator();
    } catch (const BrennixError&) {
        whole = false;
    }
    // The walk succeeds exactly when the arrays agree and every entry decodes.
    check(whole == (reading.agree && reading.decodes));
    if (whole) check(entries.size() == reading.count);
    if (!reading.agree) {
        // Any walk to the end fails, and so does every change that needs one.
        const Block before = t.bin();
        bool failed = false;
        try {
            t.remove(std::string("fz-absent"));
        } catch (const BrennixError&) {
            failed = true;
        }
        check(failed);
        check(t.bin() == before);
    }
    if (whole) {
        nested(entries, depth);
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

    // Changes either work or fail with the table's error, leave the table
    // as it was when they fail, and leave a table whose byte form still
    // round-trips.
    const Value key = entries.empty() ? Value(std::int32_t{0}) : entries.front().first;
    auto unchangedOnError = [&](auto&& change) {
        const Block before = t.bin();
        try {
            change();
        } catch (const BrennixError&) {
            check(t.bin() == before);
        }
    };
    unchangedOnError([&] { t.addobj(std::string("fz"), std::int32_t{1}, true); });
    tolerate([&] { (void)t[std::string("fz")]; });
    unchangedOnError([&] { t.Replace(key, Block{1, 2, 3}); });
    unchangedOnError([&] { t.remove(std::int32_t{0}); });
    // CopyTo reads from the called table and adds to the other.
    Brennix target;
    tolerate([&] {
        const Value v = t[key];
        check(t.CopyTo(target, key, std::string("copy"), true));
        const Value copied = target[std::string("copy")];
        check(Brennix::gettype(copied) == Brennix::gettype(v));
        if (exactCodec(Brennix::gettype(v))) check(Brennix::getbytes(copied) == Brennix::getbytes(v));
        check(!t.CopyTo(target, key, std::string("copy"), true));
    });
    // appendBin appends exactly the byte form.
    Block framed{0xEE};
    t.appendBin(framed);
    const Block form = t.bin();
    check(framed.size() == form.size() + 1 && std::memcmp(framed.data() + 1, form.data(), form.size()) == 0);
    t.addobj(Value{}, Value{}, false);
    roundTrips(t);
    check(!t.block());  // no error kept the lock
    if (depth == 0) {
        t.clear();
        check(t.bin() == Block(24, 0));
        check(t.GetEnumerator().empty());
    }
}

// The float2 rule for the float x, in single precision step by step (each
// step its own volatile value, so nothing is fused): X = x + 1.0078125,
// b = low 8 bits of X * 127.5, a = low 8 bits of X * 32640 - b * 256, both
// truncated toward zero; a non-finite x encodes as 0 does (7F 80).
varnel::ObjBin::float2 float2Rule(float x) {
    auto low8 = [](float v) -> std::uint8_t {
        if (!std::isfinite(v)) return 0;
        double m = std::fmod(std::trunc(static_cast<double>(v)), 256.0);
        if (m < 0) m += 256.0;
        return static_cast<std::uint8_t>(m);
    };
    if (!std::isfinite(x)) x = 0;
    volatile float X = x + 1.0078125f;
    volatile float coarse = X * 127.5f;
    const std::uint8_t b = low8(coarse);
    volatile float whole = X * 32640.0f;
    volatile float taken = static_cast<float>(b) * 256.0f;
    volatile float rest = whole - taken;
    return varnel::ObjBin::float2(low8(rest), b);
}

// float2 and the quaternion's codes for floats spelled by the input bytes,
// in and out of range, non-finite included.
void floats(std::span<const std::uint8_t> input) {
    for (std::size_t at = 0; at + 4 <= input.size() && at < 64; at += 4) {
        std::uint32_t bits;
        std::memcpy(&bits, input.data() + at, 4);
        const float x = std::bit_cast<float>(bits);
        const varnel::ObjBin::float2 f(x);
        check(f == float2Rule(x));
        if (!std::isfinite(x)) check(f.a == 0x7F && f.b == 0x80);
        if (x >= -1.0078125f && x <= 1.0f) check(std::fabs(f.F() - x) <= 1.0f / 32640.0f + 1e-6f);
        // In a table the stored bytes are the codes (what is read back is the
        // codes' value, which may encode one step apart).
        const varnel::ObjBin::Quaternion rot(x, -x, x * 0.5f, 1.0f);
        Brennix t;
        t.addobj(std::string("q"), rot, true);
        t.addobj(std::string("f"), f, true);
        const auto fx = float2Rule(x), fy = float2Rule(-x), fz = float2Rule(x * 0.5f), fw = float2Rule(1.0f);
        const Block codes{fx.a, fx.b, fy.a, fy.b, fz.a, fz.b, fw.a, fw.b};
        check(Brennix::getbytes(rot) == codes);
        const Block values = t.values();
        check(values.size() == 10 && Block(values.begin(), values.begin() + 8) == codes);
        check(Brennix::getbytes(t[std::string("f")]) == (Block{fx.a, fx.b}));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    Brennix one;
    one.bin(input);
    // The parse never holds more than the input (or the 24-byte empty form).
    check(one.bin().size() <= (size < 24 ? 24 : size));
    exercise(one, 0);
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
        for (auto& t : tables) exercise(t, 0);
    } catch (const BrennixError&) {
    }

    // The input as a nested table inside another, walked through the parent.
    {
        auto inner = std::make_shared<Brennix>();
        inner->bin(input);
        Brennix outer;
        outer.addobj(std::string("inner"), inner, true);
        outer.addobj(std::int32_t{1}, std::int32_t{2}, true);
        Brennix parsed;
        parsed.bin(outer.bin());
        exercise(parsed, 0);
    }
    floats(input);
    return 0;
}
