// The byte form of the replication tables against a plain copy of the same
// bytes: a room frame is a 20-slot block of tables, produced, split and
// parsed every frame on every device. Each operation runs next to the copy
// that does the same job on the same bytes:
//   writing bin (parse into kept tables)  - BM_Memcpy_PerTable
//   getArray (split into new tables)      - BM_Memcpy_Block (one copy of the
//       whole block), BM_Memcpy_FreshVector (the same into new storage) and
//       BM_Memcpy_PerTable (table by table)
//   reading bin into one frame            - BM_Memcpy_PerTable
//   reading bin as new vectors            - BM_Memcpy_PerTableFreshVectors
// The aim is that reading the byte form costs no more than twice the copy.
// Parsing into kept tables takes each table's lock once, which a plain copy
// does not; getArray also walks the chain of headers (each header's place
// depends on the one before) and gives every table a share of the copy.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/net/Brennix.h"

namespace {

using varnel::Brennix;
using varnel::ObjBin;
using Block = Brennix::Block;

void put(Block& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}
template <std::size_t N>
void put(Block& out, const std::array<std::uint8_t, N>& a) {
    out.insert(out.end(), a.begin(), a.end());
}

// A replicated-object record: template index, flag byte, pose, and for a
// truck its velocities and truck block (accessories, colours, four wheels,
// one light word).
Block record(int base, int seed, bool truck) {
    Block r;
    const std::int32_t b = base;
    put(r, &b, 4);
    r.push_back(truck ? 1 | 2 | 4 | 8 | 16 | 32 : 1 | 2 | 4);
    const float s = static_cast<float>(seed);
    put(r, ObjBin::Vector3(100 + s, 2.5f, -40 - s).bin());
    put(r, ObjBin::Quaternion(0.1f, 0.7f, 0.05f, 0.7f).bin());
    if (truck) {
        put(r, ObjBin::Vector3(1, 1, 1).bin());
        put(r, ObjBin::Vector3(3.3f, 0, 1.1f).bin());
        put(r, ObjBin::Vector3(0, 0.2f, 0).bin());
        for (int i = 0; i < 10; ++i) r.push_back(static_cast<std::uint8_t>(i % 3));
        const std::uint64_t mat = 0x80FF40FF00001234ULL, glass = 0x20202080000004D2ULL;
        put(r, &mat, 8);
        put(r, &glass, 8);
        for (int w = 0; w < 4; ++w) {
            put(r, ObjBin::Vector3(s + w, 0.4f, -s).bin());
            put(r, ObjBin::Quaternion(0, 0.38f, 0, 0.92f).bin());
        }
        const std::uint32_t lights = 0x1F;
        put(r, &lights, 4);
    }
    return r;
}

// The 20-slot block a member receives: its own slot blanked, every other
// slot a member's table of a truck, its trailer and one loose object.
struct Room {
    std::vector<Brennix> tables;
    Block block;

    Room() : tables(20) {
        for (int slot = 1; slot < 20; ++slot) {
            Brennix& t = tables[slot];
            const std::int32_t key = slot * 3;
            t.addobj(key, record(2, slot, true), true);
            t.addobj(key + 1, record(7, slot, false), true);
            t.addobj(key + 2, record(11, slot, false), true);
        }
        for (const auto& t : tables) t.appendBin(block);
    }
};

const Room& room() {
    static const Room r;
    return r;
}

void bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(room().block.size()));
    state.counters["block_bytes"] = static_cast<double>(room().block.size());
}

// Baseline: one copy of the whole block into a buffer that is already there.
void BM_Memcpy_Block(benchmark::State& state) {
    const Block& src = room().block;
    Block dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    bytes(state);
}
BENCHMARK(BM_Memcpy_Block);

// Baseline for the per-table operations: the same bytes copied table by
// table, each into a buffer of its own that is already there.
void BM_Memcpy_PerTable(benchmark::State& state) {
    std::vector<Block> src, dst;
    for (const auto& t : room().tables) {
        src.push_back(t.bin());
        dst.emplace_back(src.back().size());
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < src.size(); ++i)
            std::memcpy(dst[i].data(), src[i].data(), src[i].size());
        benchmark::ClobberMemory();
    }
    bytes(state);
}
BENCHMARK(BM_Memcpy_PerTable);

// Baseline for new vectors table by table: each table's bytes copied into a
// newly allocated vector of its own.
void BM_Memcpy_PerTableFreshVectors(benchmark::State& state) {
    std::vector<Block> src;
    for (const auto& t : room().tables) src.push_back(t.bin());
    for (auto _ : state) {
        for (const auto& s : src) {
            Block b(s.begin(), s.end());
            benchmark::DoNotOptimize(b.data());
        }
    }
    bytes(state);
}
BENCHMARK(BM_Memcpy_PerTableFreshVectors);

// Baseline for fresh buffers: the copy into a newly allocated vector.
void BM_Memcpy_FreshVector(benchmark::State& state) {
    const Block& src = room().block;
    for (auto _ : state) {
        Block dst(src.begin(), src.end());
        benchmark::DoNotOptimize(dst.data());
    }
    bytes(state);
}
BENCHMARK(BM_Memcpy_FreshVector);

// Producing the byte form (reading `bin`) of the 20 tables into one frame
// buffer, as the room relay assembles a block.
void BM_BinRead_IntoFrame(benchmark::State& state) {
    const auto& tables = room().tables;
    Block frame;
    frame.reserve(room().block.size());
    for (auto _ : state) {
        frame.clear();
        for (const auto& t : tables) t.appendBin(frame);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    bytes(state);
}
BENCHMARK(BM_BinRead_IntoFrame);

// Reading `bin` of each table as a fresh vector.
void BM_BinRead_FreshVectors(benchmark::State& state) {
    const auto& tables = room().tables;
    for (auto _ : state) {
        for (const auto& t : tables) {
            Block b = t.bin();
            benchmark::DoNotOptimize(b.data());
        }
    }
    bytes(state);
}
BENCHMARK(BM_BinRead_FreshVectors);

// Writing `bin`: parsing each slot's byte form into a table kept across frames.
void BM_BinWrite_Parse(benchmark::State& state) {
    const auto& src = room().tables;
    std::vector<Block> forms;
    for (const auto& t : src) forms.push_back(t.bin());
    std::vector<Brennix> tables(20);
    for (auto _ : state) {
        for (std::size_t i = 0; i < tables.size(); ++i) tables[i].bin(forms[i]);
        benchmark::ClobberMemory();
    }
    bytes(state);
}
BENCHMARK(BM_BinWrite_Parse);

// Splitting the received block into its 20 slot tables.
void BM_GetArray(benchmark::State& state) {
    const Block& block = room().block;
    for (auto _ : state) {
        auto tables = Brennix::getArray(block);
        benchmark::DoNotOptimize(tables.data());
    }
    bytes(state);
}
BENCHMARK(BM_GetArray);

// What the frame receiver does next, for scale: split and decode every entry.
void BM_GetArray_AndEnumerate(benchmark::State& state) {
    const Block& block = room().block;
    for (auto _ : state) {
        std::size_t n = 0;
        for (const auto& t : Brennix::getArray(block)) n += t.GetEnumerator().size();
        benchmark::DoNotOptimize(n);
    }
    bytes(state);
}
BENCHMARK(BM_GetArray_AndEnumerate);

}  // namespace
