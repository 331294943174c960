/*
 * Holds the byte form, lookups, splits and lock of a table against bytes and entries worked out by
 * hand. Small helpers build forms from six arrays, or headers whose lengths need not match what
 * follows. The tests feed these to a parse or a split and read the result back as bytes, as
 * decoded entries or through lookups. Malformed input is expected to parse, and to fail later when
 * a call walks or decodes the entries, with the table's bytes unchanged. Each test makes its own
 * tables, so the tests can run in any order.
 */
#include "game/net/Brennix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace varnel {
namespace {

using Block = Brennix::Block;
using Value = Brennix::Value;
using Code = Brennix::Code;

// Writes the low byte first. The cast to unsigned comes before the shift, so a negative length has
// a fixed result: -5 becomes FB FF FF FF.
Block le32(std::int32_t v) {
    Block b(4);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    return b;
}

// Joins the blocks in the order given, with nothing between them, so a braced list such as {9, 9,
// 9} can stand directly beside a built form.
Block cat(std::initializer_list<Block> parts) {
    Block out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A byte form written by hand from its six arrays.
Block form(const Block& kt, const Block& kb, const Block& ks, const Block& vt, const Block& vb,
           const Block& vs) {
    // The lengths count bytes, not entries. Two int keys give 2 for the codes, 8 for the key
    // lengths and 8 for the keys.
    auto n = [](const Block& b) { return le32(static_cast<std::int32_t>(b.size())); };
    return cat({n(kt), n(kb), n(ks), n(vt), n(vb), n(vs), kt, kb, ks, vt, vb, vs});
}

// Writes the six lengths alone, so a case can claim lengths that the bytes after them do not meet.
// form() cannot do that, as it measures its arrays.
Block header(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
             std::int32_t f) {
    return cat({le32(a), le32(b), le32(c), le32(d), le32(e), le32(f)});
}

// Gives the keys in stored order with repeats kept. It walks the whole table and decodes the
// values too, so a bad value makes it throw.
std::vector<Value> keysOf(const Brennix& t) {
    std::vector<Value> out;
    for (const auto& [k, v] : t.GetEnumerator()) out.push_back(k);
    return out;
}

// ---- byte form ----

TEST(BrennixByteForm, EmptyTableIsTwentyFourZeroBytes) {
    // Six lengths of four bytes each make the 24 bytes, and with no entries each length is 0.
    Brennix t;
    EXPECT_EQ(t.bin(), Block(24, 0));
    // The entry is there to be lost: parsing an empty form has to drop it, not add to it.
    t.addobj(1, 2, false);
    t.bin(Block(24, 0));
    EXPECT_EQ(t.bin(), Block(24, 0));
    EXPECT_TRUE(t.GetEnumerator().empty());
}

// Traces two entries, "ab" to 7 and true to none. The key lengths 2 and 1 add up to the 3 key
// bytes. The value lengths are 4 and 0, so the none value has a code and a length but adds nothing
// to the values, which hold just the 7.
TEST(BrennixByteForm, OneEntryLaysOutTheSixArrays) {
    Brennix t;
    t.addobj(std::string("ab"), std::int32_t{7}, false);
    t.addobj(true, Value{}, false);
    const Block expected = form({Code::Text, Code::Bool}, cat({le32(2), le32(1)}), {'a', 'b', 1},
                                {Code::Int, Code::None}, cat({le32(4), le32(0)}), le32(7));
    EXPECT_EQ(t.bin(), expected);
    EXPECT_EQ(t.keytype(), (Block{Code::Text, Code::Bool}));
    EXPECT_EQ(t.keys(), (Block{'a', 'b', 1}));
    EXPECT_EQ(t.valuesbuff(), cat({le32(4), le32(0)}));
    EXPECT_EQ(t.values(), le32(7));
    EXPECT_EQ(t.lengths(), (std::array<std::uint32_t, 6>{2, 8, 3, 2, 8, 4}));

    // Appended to an existing frame, the same bytes follow what was there.
    Block frame{0xEE};
    t.appendBin(frame);
    EXPECT_EQ(frame, cat({{0xEE}, expected}));
}

// The expected form differs from the input where the parse drops or shortens something.
struct ParseCase {
    const char* name;
    Block input;
    Block expected;  // byte form after the parse
};

// A parse does not throw on these inputs. Fewer than 24 bytes, or a negative length in any place
// tried here, gives an empty table, even when the other five lengths are good. Otherwise the
// arrays are filled in order and each takes what is left, so in the last case the first array gets
// both remaining bytes and the others get none.
TEST(BrennixByteForm, TolerantParse) {
    // One entry, int 9 to true: 24 bytes of header and 15 of arrays, 39 in all.
    const Block one = form({Code::Int}, le32(4), le32(9), {Code::Bool}, le32(1), {1});
    const ParseCase cases[] = {
        {"no bytes", {}, Block(24, 0)},
        {"one byte", {1}, Block(24, 0)},
        {"23 bytes", Block(one.begin(), one.begin() + 23), Block(24, 0)},
        {"first length -5", cat({header(-5, 0, 0, 0, 0, 0), Block(10, 1)}), Block(24, 0)},
        {"last length negative", cat({header(1, 4, 4, 1, 4, -1), Block(20, 1)}), Block(24, 0)},
        {"exact", one, one},
        {"extra bytes after the arrays", cat({one, {9, 9, 9}}), one},
        // keys asks for 4 bytes but only 2 remain: it takes them, the rest are empty.
        {"arrays cut short", cat({header(1, 4, 4, 1, 4, 1), {Code::Int}, le32(4), {9, 0}}),
         cat({header(1, 4, 2, 0, 0, 0), {Code::Int}, le32(4), {9, 0}})},
        {"lengths far past the end", cat({header(0x7fffffff, 0x7fffffff, 0, 0, 0, 0), {5, 6}}),
         cat({header(2, 0, 0, 0, 0, 0), {5, 6}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Brennix t;
        // Without an old entry, an input that should empty the table would pass even if the parse
        // did nothing.
        t.addobj(std::string("old"), 1, false);
        t.bin(c.input);
        EXPECT_EQ(t.bin(), c.expected);
    }
}

// One table parsed again and again keeps or replaces its storage: whatever
// it held before (a larger form, a cut one, entries appended in spare room,
// nothing), every parse and every later append gives exactly what a fresh
// table would.
TEST(BrennixByteForm, ReparsingOneTableLeavesNothingBehind) {
    // Eight int keys with 40-byte values take 456 bytes, against 39 for the small table, so the
    // steps go both up and down in size.
    Brennix big;
    for (int i = 0; i < 8; ++i) big.addobj(i, Block(40, static_cast<std::uint8_t>(i)), false);
    Brennix small;
    small.addobj(std::string("k"), 3, false);
    const Block whole = big.bin();
    // The values are the last array and 320 bytes long, so the cut takes 100 bytes from them
    // alone. The value lengths still add up to 320 while 220 bytes remain.
    const Block cut(whole.begin(), whole.end() - 100);
    const Block steps[] = {whole, small.bin(), cut,         Block(24, 0), small.bin(),
                           whole, {},          small.bin(), cut,          whole};
    // This table lives through all the steps, while the one it is compared with is new in each
    // step.
    Brennix t;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        Brennix fresh;
        fresh.bin(steps[i]);
        t.bin(steps[i]);
        ASSERT_EQ(t.bin(), fresh.bin());
        // Appending on odd steps means the next parse meets a table with one entry more than its
        // last input had. The append must stay unchecked to be independent of a walk.
        if (i % 2 == 1) {
            t.addobj(std::string("added"), ObjBin::Vector3(1, 2, 3), false);
            fresh.addobj(std::string("added"), ObjBin::Vector3(1, 2, 3), false);
            ASSERT_EQ(t.bin(), fresh.bin());
        }
    }
    // The table still holds the last large form and its added entry here, and none of it may show
    // in the form after one new entry.
    t.clear();
    t.addobj(1, 2, false);
    Brennix one;
    one.addobj(1, 2, false);
    EXPECT_EQ(t.bin(), one.bin());
}

// ---- type codes ----

struct CodecCase {
    const char* name;
    Value value;
    std::uint8_t code;
    // Expected encoding of the value, and also the input of the decode.
    Block bytes;
};

// Goes from value to code and bytes, then from those bytes back to a value that must encode the
// same. The way back is compared by code and bytes because nested tables are held by shared
// pointers, which compare equal only when they point to the same object. Sizes to keep in mind: a
// byte is written as two bytes, a quaternion as 8, and a transform as 12 for the position plus 8
// for the rotation.
TEST(BrennixCodecs, EveryTypeHasItsCodeAndEncoding) {
    const CodecCase cases[] = {
        {"text", std::string("hé"), Code::Text, {'h', 0xC3, 0xA9}},
        {"empty text", std::string(), Code::Text, {}},
        {"int", std::int32_t{-2}, Code::Int, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"float", 1.0f, Code::Float, {0x00, 0x00, 0x80, 0x3F}},
        {"double", -2.0, Code::Double, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
        {"long", std::int64_t{1}, Code::Long, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"byte 7", std::uint8_t{7}, Code::Byte, {0x07, 0x00}},
        {"bool", true, Code::Bool, {1}},
        {"false", false, Code::Bool, {0}},
        {"float2", ObjBin::float2(0.5f), Code::Float2, {63, 192}},
        {"quaternion", ObjBin::Quaternion(0, 0, 0, 1), Code::Quaternion,
         {0x7F, 0x80, 0x7F, 0x80, 0x7F, 0x80, 0xFF, 0xFF}},
        {"vector", ObjBin::Vector3(1, 0, 0), Code::Vector3, {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"transform", ObjBin::Transform({0, 0, 0}, {0, 0, 0, 1}), Code::Transform,
         cat({Block(12, 0), {0x7F, 0x80, 0x7F, 0x80, 0x7F, 0x80, 0xFF, 0xFF}})},
        {"empty nested table", std::make_shared<Brennix>(), Code::Table, Block(24, 0)},
        {"none", Value{}, Code::None, {}},
        {"null table counts as none", std::shared_ptr<Brennix>(), Code::None, {}},
        {"block", Block{0x61}, Code::Bytes, {0x61}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Brennix::gettype(c.value), c.code);
        EXPECT_EQ(Brennix::getbytes(c.value), c.bytes);
        const Value back = Brennix::getobj(c.bytes, c.code);
        EXPECT_EQ(Brennix::gettype(back), c.code);
        EXPECT_EQ(Brennix::getbytes(back), c.bytes);
    }
    // The loop compares codes and bytes, so these two check the decoded value itself.
    EXPECT_EQ(Brennix::getobj(Block{7, 0}, Code::Byte), Value(std::uint8_t{7}));
    EXPECT_EQ(Brennix::getobj(le32(1), Code::Int), Value(std::int32_t{1}));
}

// Decoding reads the bytes it needs and ignores the rest: the AA after the byte 9, the fifth byte
// after an int, and all three bytes given for a none.
TEST(BrennixCodecs, LenientDecoding) {
    EXPECT_EQ(Brennix::getobj(Block{5}, Code::Bool), Value(true));  // any non-zero
    EXPECT_EQ(Brennix::getobj(Block{9, 0xAA}, Code::Byte), Value(std::uint8_t{9}));
    EXPECT_EQ(Brennix::getobj(Block{1, 0, 0, 0, 0xFF}, Code::Int), Value(std::int32_t{1}));
    EXPECT_EQ(Brennix::getobj(Block{1, 2, 3}, Code::None), Value{});
}

TEST(BrennixCodecs, UnknownCodesAreRefusedWithTheWrongTypeText) {
    // The 32 bytes are more than the 20 of a transform, the longest fixed encoding tested here, so
    // it is the code that is refused and not the length.
    for (int code : {12, 100, 253}) {
        SCOPED_TRACE(code);
        try {
            Brennix::getobj(Block(32, 0), static_cast<std::uint8_t>(code));
            ADD_FAILURE() << "no error";
        } catch (const BrennixError& e) {
            EXPECT_STREQ(e.what(), "wrong type-KRVDB");
        }
    }
}

// Each size is one byte less than the decoder needs. For a byte that makes 0 and not 1, because a
// single stored byte is enough to decode even though two are written.
TEST(BrennixCodecs, TooFewBytesForTheCodeFail) {
    const std::pair<std::uint8_t, std::size_t> cases[] = {
        {Code::Int, 3},        {Code::Float, 3},      {Code::Double, 7},
        {Code::Long, 7},       {Code::Byte, 0},       {Code::Bool, 0},
        {Code::Float2, 1},     {Code::Quaternion, 7}, {Code::Vector3, 11},
        {Code::Transform, 19},
    };
    for (const auto& [code, size] : cases) {
        SCOPED_TRACE(int(code));
        EXPECT_THROW(Brennix::getobj(Block(size, 1), code), BrennixError);
    }
}

// Compares length as well as content, so {1} and {1, 0} differ although one starts with the other,
// and two empty blocks are equal.
TEST(BrennixCodecs, Isyeki) {
    EXPECT_TRUE(Brennix::isyeki(Block{}, Block{}));
    EXPECT_TRUE(Brennix::isyeki(Block{1, 2}, Block{1, 2}));
    EXPECT_FALSE(Brennix::isyeki(Block{1, 2}, Block{1, 3}));
    EXPECT_FALSE(Brennix::isyeki(Block{1}, Block{1, 0}));
}

// ---- entries ----

TEST(BrennixEntries, KeysAreEqualByCodeLengthAndBytes) {
    Brennix t;
    EXPECT_TRUE(t.addobj(std::int32_t{1}, std::string("int"), true));
    EXPECT_TRUE(t.addobj(std::int64_t{1}, std::string("long"), true));
    EXPECT_TRUE(t.addobj(std::string("a"), std::string("text"), true));
    EXPECT_TRUE(t.addobj(Block{0x61}, std::string("block"), true));
    EXPECT_TRUE(t.addobj(Value{}, std::string("none key"), true));
    EXPECT_EQ(t[std::int32_t{1}], Value(std::string("int")));
    EXPECT_EQ(t[std::int64_t{1}], Value(std::string("long")));
    EXPECT_EQ(t[std::string("a")], Value(std::string("text")));
    EXPECT_EQ(t[Block{0x61}], Value(std::string("block")));
    EXPECT_EQ(t[Value{}], Value(std::string("none key")));
    EXPECT_EQ(t[std::string("b")], Value{});
}

// With the check on, a repeated key returns false and leaves the bytes as they were. With it off,
// a second entry is appended, which a lookup does not reach because it stops at the first match.
TEST(BrennixEntries, DuplicateCheck) {
    Brennix t;
    ASSERT_TRUE(t.addobj(std::string("k"), 1, true));
    const Block before = t.bin();
    EXPECT_FALSE(t.addobj(std::string("k"), 2, true));
    EXPECT_EQ(t.bin(), before);

    EXPECT_TRUE(t.addobj(std::string("k"), 2, false));
    EXPECT_EQ(t.GetEnumerator().size(), 2u);
    EXPECT_EQ(t[std::string("k")], Value(1));  // the first entry wins
}

// The entry exists with a code and a length of 0, yet its lookup gives the same none as a key that
// was never added. To tell the two apart, look at the arrays or the enumeration.
TEST(BrennixEntries, NoneValueReadsLikeAMissingKey) {
    Brennix t;
    t.addobj(std::string("gone"), Value{}, false);
    EXPECT_EQ(t.valuetype(), Block{Code::None});
    EXPECT_EQ(t.valuesbuff(), le32(0));
    EXPECT_TRUE(t.values().empty());
    EXPECT_EQ(t[std::string("gone")], Value{});
    EXPECT_EQ(t[std::string("never")], Value{});
}

// Key 1 is stored twice, first and last. Replace drops both copies and appends one, so 1, 2, 3, 1
// becomes 2, 3, 1.
TEST(BrennixEntries, ReplaceMovesTheEntryToTheEnd) {
    Brennix t;
    t.addobj(1, std::string("one"), false);
    t.addobj(2, std::string("two"), false);
    t.addobj(3, std::string("three"), false);
    t.addobj(1, std::string("one again"), false);
    t.Replace(1, std::string("new"));
    const auto entries = t.GetEnumerator();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (Brennix::Entry{2, std::string("two")}));
    EXPECT_EQ(entries[1], (Brennix::Entry{3, std::string("three")}));
    EXPECT_EQ(entries[2], (Brennix::Entry{1, std::string("new")}));

    // Replacing a key that is not there simply adds it, also in a table with no entries.
    Brennix fresh;
    fresh.Replace(std::string("k"), 5);
    EXPECT_EQ(fresh[std::string("k")], Value(5));
}

// Removing "x" also cleans up the other keys. With 100 extra keys the table goes from 205 entries
// to 102: both "x" entries go, and "dup" and each number keep their first value, 10 and i. A
// caller that added repeats on purpose loses them on any remove.
TEST(BrennixEntries, RemoveDropsEveryCopyAndKeepsTheFirstOfOtherRepeats) {
    // Large enough tables take the hashed path of the rebuild as well.
    for (int extra : {0, 100}) {
        SCOPED_TRACE(extra);
        Brennix t;
        t.addobj(std::string("x"), 1, false);
        t.addobj(std::string("dup"), 10, false);
        t.addobj(std::string("x"), 2, false);
        t.addobj(std::string("dup"), 11, false);
        for (int i = 0; i < extra; ++i) {
            t.addobj(1000 + i, i, false);
            t.addobj(1000 + i, -i, false);
        }
        t.addobj(std::string("keep"), 3, false);

        t.remove(std::string("x"));
        EXPECT_EQ(t[std::string("x")], Value{});
        const auto entries = t.GetEnumerator();
        ASSERT_EQ(entries.size(), 2u + extra);
        EXPECT_EQ(entries.front(), (Brennix::Entry{std::string("dup"), 10}));
        for (int i = 0; i < extra; ++i) EXPECT_EQ(entries[1 + i], (Brennix::Entry{1000 + i, i}));
        EXPECT_EQ(entries.back(), (Brennix::Entry{std::string("keep"), 3}));
    }
}

// Key 8 matches nothing, but the rebuild still drops the second entry of 7, so a remove that finds
// no key can shorten the table.
TEST(BrennixEntries, RemoveOfAnAbsentKeyStillRebuilds) {
    Brennix t;
    t.addobj(7, 1, false);
    t.addobj(7, 2, false);
    t.remove(8);
    EXPECT_EQ(keysOf(t), std::vector<Value>{7});
    EXPECT_EQ(t[7], Value(1));
}

TEST(BrennixEntries, ClearEmptiesAllArrays) {
    Brennix t;
    t.addobj(1, 2, false);
    t.clear();
    EXPECT_EQ(t.bin(), Block(24, 0));
}

// The first key is read in the called table and the second is written in the target, hence 42 and
// not the target's own 7. The last argument turns on the duplicate check in the target, so the
// same copy made again returns false.
TEST(BrennixEntries, CopyToReadsFromTheCalledTable) {
    Brennix src, dis;
    src.addobj(std::string("k"), 42, false);
    dis.addobj(std::string("k"), 7, false);
    EXPECT_TRUE(src.CopyTo(dis, std::string("k"), std::string("copy"), true));
    EXPECT_EQ(dis[std::string("copy")], Value(42));
    EXPECT_FALSE(src.CopyTo(dis, std::string("k"), std::string("copy"), true));
    // Copying within one table takes its lock twice in turn, never nested.
    EXPECT_TRUE(dis.CopyTo(dis, std::string("k"), std::string("self"), true));
    EXPECT_EQ(dis[std::string("self")], Value(7));
}

// The enumeration returns decoded entries of its own, so clearing the table afterwards does not
// change them.
TEST(BrennixEntries, EnumerationIsASnapshot) {
    Brennix t;
    t.addobj(1, 1, false);
    auto snapshot = t.GetEnumerator();
    t.clear();
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0], (Brennix::Entry{1, 1}));
}

TEST(BrennixEntries, NestedTableThroughTheParentsByteForm) {
    auto inner = std::make_shared<Brennix>();
    inner->addobj(std::string("speed"), 12.5f, false);
    inner->addobj(3, Block{1, 2, 3}, false);
    Brennix parent;
    parent.addobj(std::string("inner"), inner, false);
    // This entry lies behind the nested form, so it is found only if the nested table's length was
    // written and skipped correctly.
    parent.addobj(std::string("after"), true, false);

    Brennix received;
    received.bin(parent.bin());
    const Value v = received[std::string("inner")];
    const auto* got = std::get_if<std::shared_ptr<Brennix>>(&v);
    ASSERT_TRUE(got && *got);
    EXPECT_NE(got->get(), inner.get());  // a fresh copy
    // Compared by entries, since comparing the pointers would only tell whether both are the same
    // object.
    EXPECT_EQ((*got)->GetEnumerator(), inner->GetEnumerator());
    EXPECT_EQ(received[std::string("after")], Value(true));
}

// ---- split of concatenated tables ----

TEST(BrennixGetArray, SplitsInOrder) {
    // The first table stays empty on purpose: its 24 zero bytes must come out as a table and not
    // be skipped.
    Brennix a, b, c;
    b.addobj(1, std::string("b"), false);
    c.addobj(1, Block(300, 0xCC), false);
    c.addobj(2, ObjBin::Vector3(1, 2, 3), false);
    const Block all = cat({a.bin(), b.bin(), c.bin()});
    auto tables = Brennix::getArray(all);
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0].bin(), a.bin());
    EXPECT_EQ(tables[1].bin(), b.bin());
    EXPECT_EQ(tables[2].bin(), c.bin());

    // The tables are independent of each other and of the block.
    tables[1].addobj(2, 2, false);
    // The large first entry goes, and the vector behind it must still decode from the right place.
    tables[2].remove(1);
    EXPECT_EQ(tables[2][2], Value(ObjBin::Vector3(1, 2, 3)));
    EXPECT_EQ(tables[1].GetEnumerator().size(), 2u);
    EXPECT_EQ(tables[0].bin(), a.bin());
    EXPECT_EQ(Brennix::getArray(all)[2].bin(), c.bin());
}

// The split tables share one copy of the block: each outlives the block,
// the list and its siblings, and a change to one never reaches another.
TEST(BrennixGetArray, SplitTablesAreIndependentOwners) {
    std::vector<Brennix> sources(5);
    Block all;
    for (int i = 0; i < 5; ++i) {
        // Table i gets i + 1 entries with texts of 10 + i letters, so no two tables have the same
        // form and a mix-up would show.
        for (int k = 0; k <= i; ++k) sources[i].addobj(k, std::string(10 + i, 'a' + k), false);
        sources[i].appendBin(all);
    }
    std::vector<Brennix> kept;
    {
        Block copy = all;
        auto tables = Brennix::getArray(copy);
        ASSERT_EQ(tables.size(), 5u);
        // Tables 3 and 1 are moved out of order, so kept[0] matches sources[3] and kept[1] matches
        // sources[1].
        kept.emplace_back(std::move(tables[3]));
        kept.emplace_back(std::move(tables[1]));
        tables[2].Replace(0, 99);
        tables[4].bin(sources[0].bin());
        EXPECT_EQ(tables[2][0], Value(99));
        EXPECT_EQ(tables[4].bin(), sources[0].bin());
        EXPECT_EQ(tables[3].bin(), Block(24, 0));  // moved from
        // Overwriting the block before it goes out of scope would show up in the kept tables if
        // they still read from the caller's bytes.
        std::fill(copy.begin(), copy.end(), 0xFF);
    }
    EXPECT_EQ(kept[0].bin(), sources[3].bin());
    EXPECT_EQ(kept[1].bin(), sources[1].bin());
    // This table came from index 3 and holds four entries, so three remain, while the other kept
    // table must not change.
    kept[0].remove(0);
    EXPECT_EQ(kept[0].GetEnumerator().size(), 3u);
    EXPECT_EQ(kept[1].bin(), sources[1].bin());
}

// Lists the byte form of each table the split must give, in block order. An empty list means the
// block holds no table.
struct SplitCase {
    const char* name;
    Block input;
    std::vector<Block> expected;
};

// A table needs at least its 24-byte header, so 480 zero bytes give 20 empty tables and a rest of
// 23 bytes gives none. A table cut by 3 bytes keeps 1 of its 4 value bytes, and its last length
// becomes 1. Where the last length reaches past the end, the 2 bytes and the following 24 all
// become values, 26 in total.
TEST(BrennixGetArray, BlockShapes) {
    Brennix one;
    one.addobj(5, 6, false);
    const Block full = one.bin();
    const SplitCase cases[] = {
        {"nothing", {}, {}},
        {"23 bytes", Block(23, 0), {}},
        {"20 empty slots", Block(480, 0), std::vector<Block>(20, Block(24, 0))},
        {"trailing 23 bytes are dropped", cat({full, Block(23, 0)}), {full}},
        {"free slots around and between tables", cat({Block(48, 0), full, Block(24, 0), full, Block(24 + 23, 0)}),
         {Block(24, 0), Block(24, 0), full, Block(24, 0), full, Block(24, 0)}},
        {"free slots before a table cut short", cat({Block(48, 0), Block(full.begin(), full.end() - 3)}),
         {Block(24, 0), Block(24, 0), cat({header(1, 4, 4, 1, 4, 1), Block(full.begin() + 24, full.end() - 3)})}},
        {"a table cut short is the last", cat({full, Block(full.begin(), full.end() - 3)}),
         {full, cat({header(1, 4, 4, 1, 4, 1), Block(full.begin() + 24, full.end() - 3)})}},
        // The headers after a table that reaches past the end are its bytes.
        {"lengths past the end", cat({header(0, 0, 0, 0, 0, 0x7fffffff), {1, 2}, Block(24, 0)}),
         {cat({header(0, 0, 0, 0, 0, 26), {1, 2}, Block(24, 0)})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tables = Brennix::getArray(c.input);
        ASSERT_EQ(tables.size(), c.expected.size());
        for (std::size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(tables[i].bin(), c.expected[i]);
    }
}

// The split is stricter than a parse: the same block that parses to an empty table makes it throw.
// A good table in front does not help, as the second block shows, so the caller gets no partial
// list.
TEST(BrennixGetArray, NegativeLengthFailsTheSplit) {
    const Block first = cat({header(-5, 0, 0, 0, 0, 0), Block(40, 0)});
    EXPECT_THROW(Brennix::getArray(first), BrennixError);
    Brennix t;
    t.bin(first);
    EXPECT_EQ(t.bin(), Block(24, 0));

    const Block second = cat({Block(24, 0), header(0, 0, 0, 0, -1, 0)});
    EXPECT_THROW(Brennix::getArray(second), BrennixError);
}

// ---- tables whose arrays disagree (only from hostile bytes) ----

struct HostileCase {
    const char* name;
    Block input;
};

// The parse does not compare the arrays, so these forms load and are written back unchanged. Each
// keeps a complete first entry, int 0 to int 0, and goes wrong at the second. Calls that get that
// far throw, and a failed remove or Replace must leave the stored bytes alone.
TEST(BrennixHostile, DisagreeingArraysFailWalksButStayUsable) {
    const HostileCase cases[] = {
        {"fewer value codes than keys", form({1, 1}, cat({le32(4), le32(4)}), Block(8, 0), {1},
                                             cat({le32(4), le32(4)}), Block(8, 0))},
        {"key lengths missing", form({1, 1}, le32(4), Block(8, 0), {1, 1}, cat({le32(4), le32(4)}),
                                     Block(8, 0))},
        {"key length negative", form({1, 1}, cat({le32(4), le32(-4)}), Block(8, 0), {1, 1},
                                     cat({le32(4), le32(4)}), Block(8, 0))},
        {"key length past the keys", form({1, 1}, cat({le32(4), le32(0x7fffffff)}), Block(8, 0),
                                          {1, 1}, cat({le32(4), le32(4)}), Block(8, 0))},
        {"value length past the values", form({1, 1}, cat({le32(4), le32(5)}), Block(8, 0), {1, 1},
                                              cat({le32(4), le32(5)}), Block(8, 0))},
        {"value length most negative", form({1, 1}, cat({le32(4), le32(4)}), Block(8, 0), {1, 1},
                                            cat({le32(4), le32(-2147483647 - 1)}), Block(8, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Brennix t;
        t.bin(c.input);
        const Block parsed = t.bin();
        EXPECT_EQ(parsed, c.input);

        EXPECT_THROW(t.GetEnumerator(), BrennixError);
        EXPECT_THROW(t.remove(1), BrennixError);
        EXPECT_EQ(t.bin(), parsed);  // a failed change leaves the table as it was
        EXPECT_THROW(t.Replace(1, 2), BrennixError);
        EXPECT_EQ(t.bin(), parsed);
        EXPECT_THROW(t.addobj(9, 9, true), BrennixError);  // the duplicate check walks
        // The first entry is sound, so a lookup that stops there works.
        EXPECT_EQ(t[std::int32_t{0}], Value(std::int32_t{0}));
        EXPECT_FALSE(t.block());  // every error released the lock

        // Appending without the check does not walk; clearing always works.
        EXPECT_TRUE(t.addobj(9, 9, false));
        t.clear();
        EXPECT_EQ(t.bin(), Block(24, 0));
    }
}

// Arrays longer than their count say disagree just as much as short ones:
// a walk that reaches the end of the entries fails, where a lookup that
// stops at a sound first entry still works.
TEST(BrennixHostile, ArraysLongerThanTheirCountFailTheWalk) {
    // Lengths for two entries of 4 bytes, which call for 8 bytes of keys and 8 of values. The
    // cases with 9 and 12 bytes therefore have some that belong to no entry.
    const Block two = cat({le32(4), le32(4)});
    const HostileCase cases[] = {
        {"an extra value code", form({1, 1}, two, Block(8, 0), {1, 1, 1}, two, Block(8, 0))},
        {"an extra key length", form({1, 1}, cat({two, le32(0)}), Block(8, 0), {1, 1}, two, Block(8, 0))},
        {"an extra value length", form({1, 1}, two, Block(8, 0), {1, 1}, cat({two, le32(0)}), Block(8, 0))},
        {"key bytes beyond the lengths", form({1, 1}, two, Block(9, 0), {1, 1}, two, Block(8, 0))},
        {"value bytes beyond the lengths", form({1, 1}, two, Block(8, 0), {1, 1}, two, Block(12, 0))},
        {"bytes under a count of 0", form({}, {}, {}, {}, {}, {7})},
        {"lengths under a count of 0", form({}, le32(0), {}, {}, le32(0), {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Brennix t;
        t.bin(c.input);
        ASSERT_EQ(t.bin(), c.input);
        EXPECT_THROW(t.GetEnumerator(), BrennixError);
        EXPECT_THROW(t[std::int32_t{5}], BrennixError);  // a miss walks to the end
        EXPECT_THROW(t.addobj(9, 9, true), BrennixError);
        EXPECT_THROW(t.remove(5), BrennixError);
        EXPECT_THROW(t.Replace(5, 6), BrennixError);
        EXPECT_EQ(t.bin(), c.input);  // failed changes leave the table as it was
        // The two cases with a count of 0 have no first entry, so there a lookup would go straight
        // to the end and throw.
        if (t.keytype().size() > 0) {
            EXPECT_EQ(t[std::int32_t{0}], Value(std::int32_t{0}));
        }
        EXPECT_FALSE(t.block());
        // The same form inside a block of tables fails the same way.
        auto split = Brennix::getArray(cat({c.input, Block(24, 0)}));
        // The split finds the next table by the header lengths alone, so the disagreement stays
        // within the first table and the empty one after it reads normally.
        ASSERT_EQ(split.size(), 2u);
        EXPECT_THROW(split[0].GetEnumerator(), BrennixError);
        EXPECT_TRUE(split[1].GetEnumerator().empty());
    }
}

TEST(BrennixHostile, AnUndecodableValueFailsOnlyWhereItIsDecoded) {
    // One code is unknown. The other is known but needs 8 bytes where the entry has 4. A null
    // message means that any error text will do.
    const std::pair<std::uint8_t, const char*> cases[] = {{77, "wrong type-KRVDB"}, {Code::Long, nullptr}};
    for (const auto& [code, message] : cases) {
        SCOPED_TRACE(int(code));
        Brennix t;
        // Two entries, 1 to 10 and 2 to 20, where just the second has the code under test.
        t.bin(form({Code::Int, Code::Int}, cat({le32(4), le32(4)}), cat({le32(1), le32(2)}),
                   {Code::Int, code}, cat({le32(4), le32(4)}), cat({le32(10), le32(20)})));
        try {
            t.GetEnumerator();
            ADD_FAILURE() << "no error";
        } catch (const BrennixError& e) {
            if (message) {
                EXPECT_STREQ(e.what(), message);
            }
        }
        // A lookup decodes the value of the entry it finds and no other, so key 2 throws while key
        // 1 still reads.
        EXPECT_THROW(t[2], BrennixError);
        EXPECT_EQ(t[1], Value(10));
        // The entry's bytes are kept as they are through changes of others.
        t.Replace(1, 11);
        EXPECT_EQ(t.valuetype(), (Block{code, Code::Int}));
        EXPECT_EQ(t.values(), cat({le32(20), le32(11)}));
    }
}

// Found by fuzzing: keys are compared by their stored bytes, so a key that a
// peer stored in a non-canonical form (a bool as 05, a byte without its 0)
// decodes to a value that does not find it again.
TEST(BrennixHostile, NonCanonicalKeysAreComparedByTheirStoredBytes) {
    Brennix t;
    // Each key is stored with a length of 1. The byte 7 would be encoded as 07 00 with a length of
    // 2, so a lookup for it finds no match.
    t.bin(form({Code::Bool, Code::Byte, Code::Bool}, cat({le32(1), le32(1), le32(1)}), {5, 7, 1},
               {Code::Int, Code::Int, Code::Int}, cat({le32(4), le32(4), le32(4)}),
               cat({le32(10), le32(20), le32(30)})));
    const auto entries = t.GetEnumerator();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (Brennix::Entry{true, 10}));
    EXPECT_EQ(entries[1], (Brennix::Entry{std::uint8_t{7}, 20}));
    EXPECT_EQ(t[true], Value(30));  // the entry stored as 01, not the first
    EXPECT_EQ(t[std::uint8_t{7}], Value{});
    t.remove(true);
    EXPECT_EQ(t.GetEnumerator().size(), 2u);  // only the entry stored as 01 goes
}

// ---- lock ----

TEST(BrennixLock, AskingAgainForAHeldLockIsAnErrorNotADeadlock) {
    // Without an argument, block() tells whether the calling thread holds the lock; true takes it
    // and false gives it back. The other calls take the lock themselves, so a thread that already
    // holds it gets an error from them.
    Brennix t;
    EXPECT_FALSE(t.block());
    t.block(true);
    EXPECT_TRUE(t.block());
    EXPECT_THROW(t.block(true), BrennixError);
    EXPECT_THROW(t.addobj(1, 1, false), BrennixError);
    EXPECT_THROW(t.bin(), BrennixError);
    EXPECT_THROW(t[1], BrennixError);

    // Starts as true so that the check below passes only if the other thread really wrote its
    // answer. Joining first makes the read well ordered.
    bool seenElsewhere = true;
    std::thread([&] { seenElsewhere = t.block(); }).join();
    EXPECT_FALSE(seenElsewhere);  // the lock belongs to this thread only

    t.block(false);
    EXPECT_FALSE(t.block());
    EXPECT_THROW(t.block(false), BrennixError);  // not held
    EXPECT_TRUE(t.addobj(1, 1, false));
}

TEST(BrennixLock, OnlyTheHolderReleases) {
    Brennix t;
    t.block(true);
    bool refused = false;
    // The error is caught inside the thread, because an exception that leaves a thread's function
    // ends the program.
    std::thread([&] {
        try {
            t.block(false);
        } catch (const BrennixError&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    // The refused release must not have taken the lock away from this thread.
    EXPECT_TRUE(t.block());
    t.block(false);
}

TEST(BrennixLock, ATableWaitsForItsHolder) {
    Brennix t;
    t.block(true);
    // The writer may reach the lock before or after it is released. Both orders end with the same
    // entry, so the test needs no sleep.
    std::thread writer([&] { t.addobj(1, 1, false); });
    // The writer can only finish once this thread lets go.
    t.block(false);
    // Joining before the lookup makes sure the entry is in. If the lock were never handed over,
    // the test would hang here.
    writer.join();
    EXPECT_EQ(t[1], Value(1));
}

}  // namespace
}  // namespace varnel
