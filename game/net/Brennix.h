#pragma once
// The multiplayer library's one container and wire format: a thread-safe
// table of typed key-value entries, kept in insertion order, whose memory
// layout is its byte form. Every frame of a room is a concatenation of these
// byte forms and a peer may send any bytes at all, so every walk of the
// arrays is bounds-checked and a malformed table fails with BrennixError
// instead of reading outside its arrays.
//
// Byte form (little-endian): six signed 32-bit lengths, then the six arrays
//   keytype (N codes) | keybuff (N key lengths) | keys | valuetype (N codes) |
//   valuesbuff (N value lengths) | values
// An empty table is 24 zero bytes; several tables are sent concatenated.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "game/net/BrennixError.h"
#include "game/net/ObjBin.h"

namespace varnel {

namespace detail {
struct EncodedValue;
}

class Brennix {
public:
    // Type codes of keys and values.
    struct Code {
        static constexpr std::uint8_t Text = 0;        // UTF-8 bytes, no terminator
        static constexpr std::uint8_t Int = 1;         // 32-bit signed, 4 bytes
        static constexpr std::uint8_t Float = 2;       // 32-bit IEEE 754, 4 bytes
        static constexpr std::uint8_t Double = 3;      // 64-bit IEEE 754, 8 bytes
        static constexpr std::uint8_t Long = 4;        // 64-bit signed, 8 bytes
        static constexpr std::uint8_t Byte = 5;        // the byte, then 0; decoding reads the first
        static constexpr std::uint8_t Bool = 6;        // 1 byte; any non-zero reads as true
        static constexpr std::uint8_t Float2 = 7;      // ObjBin::float2: a, then b
        static constexpr std::uint8_t Quaternion = 8;  // ObjBin::Quaternion, 8 bytes
        static constexpr std::uint8_t Vector3 = 9;     // ObjBin::Vector3, 12 bytes
        static constexpr std::uint8_t Transform = 10;  // ObjBin::Transform, 20 bytes
        static constexpr std::uint8_t Table = 11;      // a nested table's byte form
        static constexpr std::uint8_t None = 254;      // absent value, 0 bytes
        static constexpr std::uint8_t Bytes = 255;     // a byte block as it is
    };

    using Block = std::vector<std::uint8_t>;
    // A key or a value. A null table pointer counts as none.
    using Value = std::variant<std::monostate, std::string, std::int32_t, float, double,
                               std::int64_t, std::uint8_t, bool, ObjBin::float2,
                               ObjBin::Quaternion, ObjBin::Vector3, ObjBin::Transform,
                               std::shared_ptr<Brennix>, Block>;
    using Entry = std::pair<Value, Value>;

    // Sleep quantum of the lock wait, in milliseconds (0: yield between tries).
    static constexpr int slep = 0;

    Brennix() = default;
    // Takes over the entries of `other` (under its lock) with a lock of its own;
    // `other` is left empty.
    Brennix(Brennix&& other);
    Brennix(const Brennix&) = delete;
    Brennix& operator=(const Brennix&) = delete;
    Brennix& operator=(Brennix&&) = delete;
    ~Brennix() {
        if (store_) dropStore();
    }

    // Appends (key, value). With chTekrari set and an equal key present,
    // returns false and leaves the table unchanged.
    bool addobj(const Value& key, const Value& value, bool chTekrari);
    // The decoded value of the first entry whose key is equal; none when absent.
    Value operator[](const Value& key) const;
    // Removes every entry with that key and appends (key, val) at the end, in
    // one hold of the lock.
    void Replace(const Value& key, const Value& val);
    // Rebuilds the table without the entries whose key equals `it`; of other
    // keys present several times only the first entry survives.
    void remove(const Value& it);
    void clear();

    // The byte form.
    Block bin() const;
    // Appends the byte form to `out` (reuses its capacity; for building frames).
    void appendBin(Block& out) const;
    // Replaces the entries by the parse of `block`. Never fails: a header
    // shorter than 24 bytes or a negative length gives an empty table; an array
    // longer than the bytes left takes what is left and the later ones are empty.
    void bin(std::span<const std::uint8_t> block);

    // Whether the calling thread holds the table's lock.
    bool block() const;
    // true: take the lock (spinning); false: release it. Taking a lock the
    // thread already holds, or releasing one it does not hold, is an error.
    // While held this way, the thread must not call other operations of the table.
    void block(bool take);

    // Adds to `dis`, under `keyprim` and with the duplicate check chTekrari,
    // the value this table holds under `key` (none when absent).
    bool CopyTo(Brennix& dis, const Value& key, const Value& keyprim, bool chTekrari) const;

    // A snapshot: every entry decoded, in entry order, taken under the lock.
    std::vector<Entry> GetEnumerator() const;

    // Copies of the six arrays (taken under the lock).
    Block keytype() const;
    Block keybuff() const;
    Block keys() const;
    Block valuetype() const;
    Block valuesbuff() const;
    Block values() const;
    // The six array lengths, in byte-form order.
    std::array<std::uint32_t, 6> lengths() const;

    // Splits concatenated byte forms into tables, in order. A table whose
    // lengths reach past the end is parsed from what remains and is the last;
    // fewer than 24 remaining bytes end the split; a negative length is an error.
    static std::vector<Brennix> getArray(std::span<const std::uint8_t> all);

    // Type code of a value (254 for none).
    static std::uint8_t gettype(const Value& it);
    // Encoded bytes of a value (empty for none).
    static Block getbytes(const Value& it);
    // Decodes bytes by type code; unknown code: "wrong type-KRVDB"; too few
    // bytes for the type: an error.
    static Value getobj(std::span<const std::uint8_t> bs, std::uint8_t t);
    static bool isyeki(std::span<const std::uint8_t> x, std::span<const std::uint8_t> y);

private:
    enum Array { KeyType, KeyBuff, Keys, ValueType, ValuesBuff, Values, ArrayCount };
    using Lengths = std::array<std::uint32_t, ArrayCount>;
    struct EntryView;
    class Walk;
    class Hold;
    struct Store;
    // A key or value in its byte form, made before the lock is taken.
    using Encoded = detail::EncodedValue;

    // Inner forms; the caller holds the lock (or is building a table that no
    // other thread can see yet).
    bool appendLocked(const Encoded& key, const Encoded& value, bool chTekrari);
    bool findLocked(const Encoded& key, EntryView& found) const;
    // Removes every entry with `key` and, when `add` is set, appends it under
    // `key`: the inner form of remove and Replace. The new form is made in
    // full before the table changes, so an error leaves the table as it was.
    void rebuildLocked(const Encoded& key, const Encoded* add);
    // The same when the keys are known to be unique: at most one entry goes,
    // and the arrays are shifted in place when the storage is large enough.
    void spliceLocked(const Encoded& key, const Encoded* add);
    void parseLocked(std::span<const std::uint8_t> block);
    struct Parse;
    void adoptLocked(std::span<const std::uint8_t> block, const Parse& plan);

    void lock() const;
    void unlock() const;

    // The byte form: the 24-byte header, then the six arrays in order. The
    // header is the one record of the array lengths.
    const std::uint8_t* form() const;
    Lengths lens() const;
    std::size_t formSize() const;
    std::span<const std::uint8_t> array(Array a) const;
    Block copyArray(Array a) const;
    // Storage of the table's own that holds at least n bytes, to be written;
    // with keep set it starts with the current byte form.
    std::uint8_t* writable(std::size_t n, bool keep);
    // Makes the table empty (keeping storage of its own for reuse).
    void setEmpty();
    // Lets go of the storage.
    void releaseStore();
    void dropStore() noexcept;

    // The table's lock: the mark of the thread that holds it (the address of
    // a thread-local object of that thread, unique among live threads), or
    // null when free. Taking it is a compare-and-swap from null to the
    // caller's mark (the non-blocking try-enter); the mark also tells a
    // thread that it already holds the lock, which is an error rather than
    // a wait for ever.
    mutable std::atomic<const void*> locer{nullptr};
    // The byte form (null for an empty table), in store_: either bytes of the
    // table's own, or a slice of a block that getArray copied once for all the
    // tables it split from it, shared read-only until one of them changes.
    const std::uint8_t* form_ = nullptr;
    Store* store_ = nullptr;
    // Bytes of the byte form at form_ (header included) when it is not null.
    std::size_t size_ = 0;
    // Whether the arrays are known to agree and to hold every key once (true
    // for tables built here and after a remove or Replace; a parsed form is
    // not trusted until a walk has checked it).
    bool unique_ = true;
};

}  // namespace varnel
