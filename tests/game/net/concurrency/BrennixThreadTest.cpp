// Writers change one table from several threads while another thread takes
// its byte form: every form taken must parse and hold only whole entries.
// Run under ThreadSanitizer by scripts/tsan-test.

#include "game/net/Brennix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace varnel {
namespace {

using Block = Brennix::Block;
using Value = Brennix::Value;

constexpr int kWriters = 4;
constexpr int kPerWriter = 200;

// The value stored under an integer key: its length and bytes follow from the key.
Block patternFor(std::int32_t key) {
    Block b(16 + key % 17);
    for (std::size_t j = 0; j < b.size(); ++j) b[j] = static_cast<std::uint8_t>(key * 31 + j);
    return b;
}

// The value a writer stores under its own text key: all bytes equal, length from them.
Block stamp(int seq) {
    const auto s = static_cast<std::uint8_t>(seq);
    return Block(12 + s % 5, s);
}

// Checks one byte form; returns a description of the first fault, empty when whole.
std::string faultIn(const Block& form) {
    Brennix t;
    t.bin(form);
    if (t.bin() != form) return "the parse does not give back the same bytes";
    std::vector<Brennix::Entry> entries;
    try {
        entries = t.GetEnumerator();
    } catch (const BrennixError& e) {
        return std::string("walk failed: ") + e.what();
    }
    std::set<std::string> textKeys;
    for (const auto& [k, v] : entries) {
        const auto* block = std::get_if<Block>(&v);
        if (!block) return "a value is not a block";
        if (const auto* key = std::get_if<std::int32_t>(&k)) {
            if (*block != patternFor(*key)) return "torn value under key " + std::to_string(*key);
        } else if (const auto* name = std::get_if<std::string>(&k)) {
            if (!textKeys.insert(*name).second) return "key " + *name + " present twice";
            if (block->empty() || block->size() != 12u + (*block)[0] % 5 ||
                Block(block->size(), (*block)[0]) != *block)
                return "torn value under key " + *name;
        } else {
            return "a key of an unexpected type";
        }
    }
    return {};
}

TEST(BrennixThreads, SerialisingWhileWritersAddAndReplace) {
    Brennix table;
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            const std::string own = "writer" + std::to_string(w);
            for (int i = 0; i < kPerWriter; ++i) {
                const std::int32_t key = w * 100000 + i;
                table.addobj(key, patternFor(key), true);
                if (i % 4 == 0) table.Replace(own, stamp(i));
                if (i % 7 == 0) table.addobj(key, Block{0xBA, 0xD0}, true);  // refused: key present
            }
            running.fetch_sub(1);
        });
    }

    int forms = 0;
    std::string fault;
    std::thread serialiser([&] {
        while (fault.empty()) {
            const bool last = running.load() == 0;
            fault = faultIn(table.bin());
            ++forms;
            if (last) break;
        }
    });
    for (auto& t : writers) t.join();
    serialiser.join();

    EXPECT_EQ(fault, "") << "after " << forms << " byte forms";
    const auto entries = table.GetEnumerator();
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(kWriters * kPerWriter + kWriters));
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(table["writer" + std::to_string(w)], Value(stamp((kPerWriter - 1) / 4 * 4)));
}

// The tables split from one block share its copy: threads that read,
// change and drop their own tables at once must leave every other table
// whole, and the copy must go exactly once, with the last of them.
TEST(BrennixThreads, SplitTablesLiveAndDieOnTheirOwnThreads) {
    constexpr int kTables = 8;
    constexpr int kRounds = 50;
    Block all;
    std::vector<Block> forms;
    for (int i = 0; i < kTables; ++i) {
        Brennix t;
        for (int k = 0; k < 4; ++k) t.addobj(i * 10 + k, patternFor(i * 10 + k), true);
        forms.push_back(t.bin());
        t.appendBin(all);
    }
    std::atomic<int> faults{0};
    for (int round = 0; round < kRounds; ++round) {
        auto tables = Brennix::getArray(all);
        ASSERT_EQ(tables.size(), static_cast<std::size_t>(kTables));
        std::vector<std::thread> users;
        for (int i = 0; i < kTables; ++i) {
            users.emplace_back([&, i, t = std::move(tables[i])]() mutable {
                if (t.bin() != forms[i]) ++faults;
                if (i % 2 == 0) t.Replace(i * 10, Block{1, 2, 3});
                if (!faultIn(forms[i]).empty() || t.GetEnumerator().size() != 4u) ++faults;
                // The table dies here, on this thread, with or without its change.
            });
        }
        for (auto& u : users) u.join();
    }
    EXPECT_EQ(faults.load(), 0);
}

}  // namespace
}  // namespace varnel
