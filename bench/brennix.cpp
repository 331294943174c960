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
//   getArray at several block sizes       - BM_GetArrayVsMemcpy (ratio counters)
//   Replace of 20 keys                    - BM_ReplaceVsRebuild (ratio counter)
// The aim is that reading the byte form costs no more than twice the copy.
// Each slot table holds 10 to 30 entries of mixed types, as the replication
// tables do: records of trucks, trailers and loose objects under their
// integer keys, and a few poses and settings under text keys.
// Parsing into kept tables takes each table's lock once, which a plain copy
// does not; getArray also walks the chain of headers (each header's place
// depends on the one before) and gives every table a share of the copy.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/net/Brennix.h"

namespace {
// Allocations made by the program, for the allocations-per-call counters.
std::size_t allocations = 0;
}  // namespace

// The replacement pair: operator new takes from malloc, delete gives back to free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

// One member's slot table: `entries` entries (10 to 30), records of a
// truck, trailers and loose objects under integer keys, and poses and
// settings of mixed types under text keys.
void fillSlot(Brennix& t, int slot, int entries, int version) {
    for (int j = 0; j < entries; ++j) {
        const std::int32_t key = slot * 100 + j;
        switch (j % 6) {
            case 0: t.Replace(key, record(2, slot + version, true)); break;
            case 1:
            case 2: t.Replace(key, record(7 + j, slot + version, false)); break;
            case 3:
                t.Replace("pose " + std::to_string(j),
                          ObjBin::Transform(ObjBin::Vector3(1.0f * j, 2, 3 + version),
                                            ObjBin::Quaternion(0, 0.38f, 0, 0.92f)));
                break;
            case 4: t.Replace("speed " + std::to_string(j), 12.5f + static_cast<float>(version)); break;
            default: t.Replace("lights " + std::to_string(j), (j + version) % 2 == 0); break;
        }
    }
}

int entriesOf(int slot) { return 10 + (slot * 7) % 21; }

// The 20-slot block a member receives: its own slot blanked, the first
// `filled` other slots a member's table.
struct Room {
    std::vector<Brennix> tables;
    Block block;

    explicit Room(int filled = 19) : tables(20) {
        for (int slot = 1; slot <= filled && slot < 20; ++slot) fillSlot(tables[slot], slot, entriesOf(slot), 0);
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

using Clock = std::chrono::steady_clock;

double nsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// getArray against memcpy of the same block, measured side by side in one
// run, for blocks of 20 slots from all empty (480 bytes) to all filled.
// ratio_to_memcpy compares with a copy into a buffer that is already there,
// ratio_to_fresh_copy with a copy into newly allocated storage (what
// getArray has to give back). ratio_list_to_memcpy is the part of that no
// split can avoid: a list of the block's 20 empty tables, made and freed.
void BM_GetArrayVsMemcpy(benchmark::State& state) {
    const Room r(static_cast<int>(state.range(0)));
    const Block& block = r.block;
    Block dst(block.size());
    constexpr int kBatch = 64;
    double split = 0, copy = 0, fresh = 0, list = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            auto tables = Brennix::getArray(block);
            benchmark::DoNotOptimize(tables.data());
        }
        split += nsSince(t0);
        t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(dst.data(), block.data(), block.size());
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        copy += nsSince(t0);
        t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            Block b(block.begin(), block.end());
            benchmark::DoNotOptimize(b.data());
        }
        fresh += nsSince(t0);
        t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::vector<Brennix> tables(r.tables.size());
            benchmark::DoNotOptimize(tables.data());
        }
        list += nsSince(t0);
    }
    const double n = static_cast<double>(state.iterations()) * kBatch;
    state.counters["block_bytes"] = static_cast<double>(block.size());
    state.counters["getArray_ns"] = split / n;
    state.counters["memcpy_ns"] = copy / n;
    state.counters["ratio_to_memcpy"] = split / copy;
    state.counters["ratio_to_fresh_copy"] = split / fresh;
    state.counters["ratio_list_to_memcpy"] = list / copy;
}
BENCHMARK(BM_GetArrayVsMemcpy)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(19);

// A frame of the session controller: the records of 20 keys replaced in a
// slot table of 24 entries, against a rebuild of the same table from its
// entries (clear, then every entry appended), measured side by side.
void BM_ReplaceVsRebuild(benchmark::State& state) {
    constexpr int kEntries = 24;
    Brennix table;
    fillSlot(table, 3, kEntries, 0);
    // The new values of the frame, made before the timing.
    std::vector<std::pair<Brennix::Value, Brennix::Value>> frame;
    {
        Brennix next;
        fillSlot(next, 3, kEntries, 1);
        for (auto& e : next.GetEnumerator()) frame.push_back(std::move(e));
    }
    std::vector<std::size_t> replaced;  // 20 of the 24 keys, records first
    for (std::size_t i = 0; i < frame.size() && replaced.size() < 20; ++i)
        if (i % 6 != 5) replaced.push_back(i);
    Brennix rebuilt;
    double replaceNs = 0, rebuildNs = 0;
    std::size_t replaceAllocs = 0, calls = 0;
    for (auto _ : state) {
        const std::size_t a0 = allocations;
        auto t0 = Clock::now();
        for (std::size_t i : replaced) table.Replace(frame[i].first, frame[i].second);
        replaceNs += nsSince(t0);
        replaceAllocs += allocations - a0;
        calls += replaced.size();
        t0 = Clock::now();
        rebuilt.clear();
        for (const auto& [k, v] : frame) rebuilt.addobj(k, v, false);
        rebuildNs += nsSince(t0);
        benchmark::ClobberMemory();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["table_bytes"] = static_cast<double>(table.bin().size());
    state.counters["replace20_ns"] = replaceNs / n;
    state.counters["rebuild_ns"] = rebuildNs / n;
    state.counters["ratio"] = replaceNs / rebuildNs;
    state.counters["allocs_per_replace"] = static_cast<double>(replaceAllocs) / static_cast<double>(calls);
}
BENCHMARK(BM_ReplaceVsRebuild);

// A Replace on a table from a peer whose keys repeat (the checked rebuild):
// the cost per entry stays flat as the table grows, nothing quadratic.
void BM_ReplaceRepeatedKeys(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Brennix built;
    for (int i = 0; i < n; ++i) built.addobj(i % (n / 2), Block(8, 1), false);
    const Block form = built.bin();
    Brennix t;
    for (auto _ : state) {
        state.PauseTiming();
        t.bin(form);
        state.ResumeTiming();
        t.Replace(1, 2);
    }
    state.counters["ns_per_entry"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplaceRepeatedKeys)->Arg(1 << 10)->Arg(1 << 13)->Arg(1 << 16);

}  // namespace
