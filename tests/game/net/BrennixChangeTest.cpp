// Changes of a table (addobj, Replace, remove, clear, parse) checked against a
// plain list of entries, and what a change leaves when memory runs out half way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "game/net/Brennix.h"

namespace {

// Allocations the test thread may still make before one fails (-1: never).
thread_local long allocationsLeft = -1;

}  // namespace

// The replacement pair: operator new takes from malloc, delete gives back to free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    if (allocationsLeft == 0) {
        allocationsLeft = -1;
        throw std::bad_alloc();
    }
    if (allocationsLeft > 0) --allocationsLeft;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The no-throw forms too (the standard library's temporary buffers use them),
// so that every block is freed by the allocator that made it.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace varnel {
namespace {

using Block = Brennix::Block;
using Value = Brennix::Value;
using Entry = Brennix::Entry;

bool sameKey(const Value& a, const Value& b) {
    return Brennix::gettype(a) == Brennix::gettype(b) && Brennix::getbytes(a) == Brennix::getbytes(b);
}

// The entries a table must hold, changed by the rules of the table.
struct Model {
    std::vector<Entry> entries;

    bool add(const Value& k, const Value& v, bool check) {
        if (check)
            for (const auto& e : entries)
                if (sameKey(e.first, k)) return false;
        entries.emplace_back(k, v);
        return true;
    }
    void remove(const Value& k) {
        std::vector<Entry> kept;
        for (const auto& e : entries) {
            if (sameKey(e.first, k)) continue;
            bool repeat = false;
            for (const auto& x : kept) repeat = repeat || sameKey(x.first, e.first);
            if (!repeat) kept.push_back(e);
        }
        entries = std::move(kept);
    }
    void replace(const Value& k, const Value& v) {
        remove(k);
        entries.emplace_back(k, v);
    }
    // The byte form of these entries, written out array by array.
    Block form() const {
        Block arrays[6];
        auto le32 = [](Block& out, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        for (const auto& [k, v] : entries) {
            const Block kb = Brennix::getbytes(k), vb = Brennix::getbytes(v);
            arrays[0].push_back(Brennix::gettype(k));
            le32(arrays[1], static_cast<std::uint32_t>(kb.size()));
            arrays[2].insert(arrays[2].end(), kb.begin(), kb.end());
            arrays[3].push_back(Brennix::gettype(v));
            le32(arrays[4], static_cast<std::uint32_t>(vb.size()));
            arrays[5].insert(arrays[5].end(), vb.begin(), vb.end());
        }
        Block out;
        for (const auto& a : arrays) le32(out, static_cast<std::uint32_t>(a.size()));
        for (const auto& a : arrays) out.insert(out.end(), a.begin(), a.end());
        return out;
    }
};

// Keys and values of every kind and of changing sizes, few enough keys that
// they repeat often.
Value randomKey(std::mt19937& rng) {
    const int k = static_cast<int>(rng() % 12);
    switch (rng() % 4) {
        case 0: return std::int32_t{k};
        case 1: return std::string(static_cast<std::size_t>(k % 5), static_cast<char>('a' + k));
        case 2: return std::int64_t{k};
        default: return Block(static_cast<std::size_t>(k % 3), static_cast<std::uint8_t>(k));
    }
}

Value randomValue(std::mt19937& rng) {
    const float f = static_cast<float>(rng() % 1000) / 1000.0f;
    switch (rng() % 9) {
        case 0: return Value{};
        case 1: return std::int32_t(rng());
        case 2: return ObjBin::Vector3(f, -f, 2 * f);
        case 3: return ObjBin::Quaternion(f, 0, 0, 1);
        case 4: return true;
        case 5: return std::uint8_t{7};
        case 6: return Block(rng() % 200, 0x5a);  // replication records of any size
        case 7: return std::string(rng() % 40, 'x');
        default: {
            auto nested = std::make_shared<Brennix>();
            nested->addobj(std::string("n"), f, true);
            return nested;
        }
    }
}

TEST(BrennixChanges, EveryChangeGivesTheByteFormOfTheRules) {
    std::mt19937 rng(20261227);
    Brennix t;
    Model m;
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        const Value k = randomKey(rng);
        const Value v = randomValue(rng);
        switch (rng() % 10) {
            case 0:
            case 1: EXPECT_EQ(t.addobj(k, v, true), m.add(k, v, true)); break;
            case 2: t.addobj(k, v, false), m.add(k, v, false); break;
            case 3: t.remove(k), m.remove(k); break;
            case 4: {
                // A parsed copy has to be checked again before it is trusted.
                Brennix copy;
                copy.bin(t.bin());
                copy.Replace(k, v);
                Model expected = m;
                expected.replace(k, v);
                ASSERT_EQ(copy.bin(), expected.form());
                break;
            }
            case 5:
                if (rng() % 20 == 0) t.clear(), m.entries.clear();
                break;
            default: t.Replace(k, v), m.replace(k, v); break;
        }
        ASSERT_EQ(t.bin(), m.form());
    }
}

TEST(BrennixChanges, ChangesOfTablesSplitFromOneBlockStayTheirOwn) {
    Brennix a, b;
    for (int i = 0; i < 5; ++i) {
        a.addobj(i, Block(10, static_cast<std::uint8_t>(i)), true);
        b.addobj(i, Block(20, static_cast<std::uint8_t>(i)), true);
    }
    Block block = a.bin();
    b.appendBin(block);
    auto split = Brennix::getArray(block);
    ASSERT_EQ(split.size(), 2u);
    split[0].Replace(2, 99);
    split[1].remove(0);
    Model ma, mb;
    for (int i = 0; i < 5; ++i) {
        ma.add(i, Block(10, static_cast<std::uint8_t>(i)), true);
        mb.add(i, Block(20, static_cast<std::uint8_t>(i)), true);
    }
    ma.replace(2, 99);
    mb.remove(0);
    EXPECT_EQ(split[0].bin(), ma.form());
    EXPECT_EQ(split[1].bin(), mb.form());
}

// Memory running out at any allocation of a Replace or a remove leaves the
// table exactly as it was; once the change goes through, it is complete.
TEST(BrennixChanges, AChangeThatRunsOutOfMemoryLeavesTheTableAsItWas) {
    const Block record(300, 7);
    struct Case {
        const char* name;
        std::function<void(Brennix&)> fill;
    };
    const Case cases[] = {
        {"keys built unique",
         [&](Brennix& t) {
             for (int i = 0; i < 20; ++i) t.addobj(i, record, true);
         }},
        {"a parsed table with a repeated key",
         [&](Brennix& t) {
             Brennix built;
             for (int i = 0; i < 20; ++i) built.addobj(i % 18, record, false);
             t.bin(built.bin());
         }},
        {"a table split from a block",
         [&](Brennix& t) {
             Brennix built;
             for (int i = 0; i < 20; ++i) built.addobj(i, record, true);
             auto split = Brennix::getArray(built.bin());
             t.bin(split[0].bin());
         }},
    };
    const Value key = std::int32_t{3};
    const Value bigger = Block(5000, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool removing : {false, true}) {
            for (long n = 0;; ++n) {
                Brennix t;
                c.fill(t);
                const Block before = t.bin();
                Model expected;
                for (const auto& e : t.GetEnumerator()) expected.add(e.first, e.second, false);
                if (removing) expected.remove(key);
                else expected.replace(key, bigger);
                bool failed = false;
                allocationsLeft = n;
                try {
                    if (removing) t.remove(key);
                    else t.Replace(key, bigger);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
                allocationsLeft = -1;
                EXPECT_FALSE(t.block());
                if (!failed) {
                    EXPECT_EQ(t.bin(), expected.form());
                    break;
                }
                ASSERT_EQ(t.bin(), before) << "after a failed allocation " << n;
            }
        }
    }
}

}  // namespace
}  // namespace varnel
