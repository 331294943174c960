#include "game/net/Brennix.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <limits>

namespace varnel {

namespace {

using Block = Brennix::Block;
using Value = Brennix::Value;
using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeader = 24;
constexpr std::uint64_t kMaxLength = std::numeric_limits<std::int32_t>::max();

std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t get64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(get32(p)) | static_cast<std::uint64_t>(get32(p + 4)) << 32;
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

[[noreturn]] void malformed(const char* what) {
    throw BrennixError(std::string("Brennix: malformed table: ") + what);
}

// The sum of the six lengths at the start of a byte form, and whether any is
// below 0. Computed from the bytes in place: the hot paths copy the lengths
// straight from the source (loadLengths) and never round-trip them through
// a small stack array, which stalls on store forwarding.
struct Header {
    std::uint64_t total;
    bool negative;
};

// Hides a value from the optimiser so that a sum stays the tree it is
// written as instead of being folded back into one serial chain.
[[gnu::always_inline]] inline std::uint64_t opaque(std::uint64_t v) {
    asm("" : "+r"(v));
    return v;
}

[[gnu::always_inline]] inline Header readHeader(const std::uint8_t* p) {
    const std::uint32_t a = get32(p), b = get32(p + 4), c = get32(p + 8), d = get32(p + 12),
                        e = get32(p + 16), f = get32(p + 20);
    // Summed as a tree: in a split each header's place depends on this sum.
    const std::uint64_t ab = opaque(std::uint64_t{a} + b);
    const std::uint64_t cdef = opaque(opaque(std::uint64_t{c} + d) + (std::uint64_t{e} + f));
    return {ab + cdef, ((a | b | c | d | e | f) >> 31) != 0};
}

[[gnu::always_inline]] inline bool zeroHeader(const std::uint8_t* p) {
    std::uint64_t a, b, c;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    std::memcpy(&c, p + 16, 8);
    return (a | b | c) == 0;
}

[[gnu::always_inline]] inline void loadLengths(std::array<std::uint32_t, 6>& len,
                                               const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(len.data(), p, kHeader);
    } else {
        for (int i = 0; i < 6; ++i) len[i] = get32(p + 4 * i);
    }
}

void writeLengths(std::uint8_t* p, const std::array<std::uint32_t, 6>& len) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, len.data(), kHeader);
    } else {
        for (int i = 0; i < 6; ++i) put32(p + 4 * i, len[i]);
    }
}

// Array lengths of a table whose header is at p, parsed from `avail` bytes
// after the header: each array takes what its length asks or what is left,
// the later ones get the rest.
void clipLengths(std::array<std::uint32_t, 6>& len, const std::uint8_t* p, std::uint64_t avail) {
    loadLengths(len, p);
    for (auto& l : len) {
        const std::uint64_t take = std::min<std::uint64_t>(l, avail);
        l = static_cast<std::uint32_t>(take);
        avail -= take;
    }
}

constexpr std::uint8_t kEmptyForm[kHeader] = {};

// ---- the table of type codes ----
// One row per alternative of Value, in the variant's order: its wire code,
// the fewest bytes its decoder needs, and its decoder and encoder.

template <class T> T take(Bytes bs);
template <> std::monostate take(Bytes) { return {}; }
template <> std::string take(Bytes bs) {
    return std::string(reinterpret_cast<const char*>(bs.data()), bs.size());
}
template <> std::int32_t take(Bytes bs) { return static_cast<std::int32_t>(get32(bs.data())); }
template <> float take(Bytes bs) { return std::bit_cast<float>(get32(bs.data())); }
template <> double take(Bytes bs) { return std::bit_cast<double>(get64(bs.data())); }
template <> std::int64_t take(Bytes bs) { return static_cast<std::int64_t>(get64(bs.data())); }
template <> std::uint8_t take(Bytes bs) { return bs[0]; }
template <> bool take(Bytes bs) { return bs[0] != 0; }
template <> ObjBin::float2 take(Bytes bs) { return ObjBin::float2(bs[0], bs[1]); }
template <> ObjBin::Quaternion take(Bytes bs) {
    ObjBin::Quaternion q;
    q.bin(bs);
    return q;
}
template <> ObjBin::Vector3 take(Bytes bs) {
    ObjBin::Vector3 v;
    v.bin(bs);
    return v;
}
template <> ObjBin::Transform take(Bytes bs) {
    ObjBin::Transform t;
    t.bin(bs);
    return t;
}
template <> std::shared_ptr<Brennix> take(Bytes bs) {
    auto t = std::make_shared<Brennix>();
    t->bin(bs);
    return t;
}
template <> Block take(Bytes bs) { return Block(bs.begin(), bs.end()); }

}  // namespace

namespace detail {

// A key or value in its byte form. The bytes are viewed where they already
// are (text, byte blocks), kept inline (numbers and the packed codecs) or,
// for a nested table, in a copy of its byte form: encoding allocates only
// for nested tables. It views the value it was made from, which must outlive it.
struct EncodedValue {
    std::uint8_t code = Brennix::Code::None;
    Bytes bytes;

    explicit EncodedValue(const Value& v);
    EncodedValue(const EncodedValue&) = delete;
    EncodedValue& operator=(const EncodedValue&) = delete;

private:
    void own(std::initializer_list<std::uint8_t> b) {
        std::copy(b.begin(), b.end(), inline_.begin());
        bytes = Bytes(inline_.data(), b.size());
    }
    template <std::size_t N>
    void own(const std::array<std::uint8_t, N>& b) {
        static_assert(N <= 24);
        std::copy(b.begin(), b.end(), inline_.begin());
        bytes = Bytes(inline_.data(), N);
    }
    void own32(std::uint32_t v) {
        put32(inline_.data(), v);
        bytes = Bytes(inline_.data(), 4);
    }
    void own64(std::uint64_t v) {
        put32(inline_.data(), static_cast<std::uint32_t>(v));
        put32(inline_.data() + 4, static_cast<std::uint32_t>(v >> 32));
        bytes = Bytes(inline_.data(), 8);
    }

    std::array<std::uint8_t, 24> inline_{};
    Block nested_;
};

}  // namespace detail

namespace {

struct TypeRow {
    std::uint8_t code;
    std::size_t minBytes;
    Value (*decode)(Bytes);
};

template <std::size_t I>
constexpr TypeRow row(std::uint8_t code, std::size_t minBytes) {
    using T = std::variant_alternative_t<I, Value>;
    return {code, minBytes, [](Bytes bs) { return Value(std::in_place_index<I>, take<T>(bs)); }};
}

using C = Brennix::Code;
constexpr std::array<TypeRow, 14> kTypes = {
    row<0>(C::None, 0),         row<1>(C::Text, 0),     row<2>(C::Int, 4),
    row<3>(C::Float, 4),        row<4>(C::Double, 8),   row<5>(C::Long, 8),
    row<6>(C::Byte, 1),         row<7>(C::Bool, 1),     row<8>(C::Float2, 2),
    row<9>(C::Quaternion, 8),   row<10>(C::Vector3, 12), row<11>(C::Transform, 20),
    row<12>(C::Table, 0),       row<13>(C::Bytes, 0),
};
static_assert(kTypes.size() == std::variant_size_v<Value>);

// Wire code -> row of kTypes, -1 for codes outside the table.
constexpr std::array<std::int8_t, 256> kRowOfCode = [] {
    std::array<std::int8_t, 256> r{};
    r.fill(-1);
    for (std::size_t i = 0; i < kTypes.size(); ++i) r[kTypes[i].code] = static_cast<std::int8_t>(i);
    return r;
}();

bool isNullTable(const Value& v) {
    const auto* t = std::get_if<std::shared_ptr<Brennix>>(&v);
    return t && !*t;
}

}  // namespace

detail::EncodedValue::EncodedValue(const Value& v) {
    code = Brennix::gettype(v);
    std::visit(
        [this](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, std::string>) {
                bytes = Bytes(reinterpret_cast<const std::uint8_t*>(x.data()), x.size());
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                own32(static_cast<std::uint32_t>(x));
            } else if constexpr (std::is_same_v<T, float>) {
                own32(std::bit_cast<std::uint32_t>(x));
            } else if constexpr (std::is_same_v<T, double>) {
                own64(std::bit_cast<std::uint64_t>(x));
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                own64(static_cast<std::uint64_t>(x));
            } else if constexpr (std::is_same_v<T, std::uint8_t>) {
                own({x, 0});
            } else if constexpr (std::is_same_v<T, bool>) {
                own({static_cast<std::uint8_t>(x ? 1 : 0)});
            } else if constexpr (std::is_same_v<T, ObjBin::float2>) {
                own({x.a, x.b});
            } else if constexpr (std::is_same_v<T, std::shared_ptr<Brennix>>) {
                if (x) {
                    nested_ = x->bin();
                    bytes = nested_;
                }
            } else if constexpr (std::is_same_v<T, Block>) {
                bytes = x;
            } else {
                own(x.bin());  // the packed codecs
            }
        },
        v);
}

// ---- one entry as found by a walk ----

struct Brennix::EntryView {
    std::uint8_t keyCode = 0;
    std::uint8_t valueCode = 0;
    Bytes key;
    Bytes value;

    bool keyIs(const Encoded& k) const {
        return keyCode == k.code && isyeki(key, k.bytes);
    }
    bool sameKey(const EntryView& o) const {
        return keyCode == o.keyCode && isyeki(key, o.key);
    }
};

// Walks the entries in order with running offsets. Every read is checked in
// 64-bit arithmetic against its array; an entry that reaches outside fails
// the walk with BrennixError.
class Brennix::Walk {
public:
    explicit Walk(const Brennix& t)
        : kt_(t.array(KeyType)), kb_(t.array(KeyBuff)), ks_(t.array(Keys)),
          vt_(t.array(ValueType)), vb_(t.array(ValuesBuff)), vs_(t.array(Values)) {}

    std::size_t count() const { return kt_.size(); }

    bool next(EntryView& e) {
        if (i_ >= kt_.size()) {
            finish();
            return false;
        }
        if (i_ >= vt_.size()) malformed("fewer value codes than key codes");
        e.keyCode = kt_[i_];
        e.valueCode = vt_[i_];
        keyStart_ = keyOff_;
        valueStart_ = valueOff_;
        e.key = slice(kb_, ks_, keyOff_, "key");
        e.value = slice(vb_, vs_, valueOff_, "value");
        ++i_;
        return true;
    }

    // Where the entry last returned starts in the keys and in the values.
    std::uint64_t keyStart() const { return keyStart_; }
    std::uint64_t valueStart() const { return valueStart_; }

private:
    // At the end of the entries every array must be used up exactly: longer
    // arrays than the count says disagree as much as shorter ones.
    void finish() const {
        const std::uint64_t n = kt_.size();
        if (vt_.size() != n) malformed("more value codes than key codes");
        if (kb_.size() != 4 * n) malformed("more key lengths than entries");
        if (vb_.size() != 4 * n) malformed("more value lengths than entries");
        if (keyOff_ != ks_.size()) malformed("key bytes beyond the key lengths");
        if (valueOff_ != vs_.size()) malformed("value bytes beyond the value lengths");
    }

    Bytes slice(Bytes lengths, Bytes bytes, std::uint64_t& off, const char* what) const {
        const std::uint64_t at = 4 * static_cast<std::uint64_t>(i_);
        if (at + 4 > lengths.size()) malformed(what);
        const auto len = static_cast<std::int32_t>(get32(lengths.data() + at));
        if (len < 0) malformed(what);
        if (off + static_cast<std::uint64_t>(len) > bytes.size()) malformed(what);
        Bytes s = bytes.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
        off += static_cast<std::uint64_t>(len);
        return s;
    }

    Bytes kt_, kb_, ks_, vt_, vb_, vs_;
    std::size_t i_ = 0;
    std::uint64_t keyOff_ = 0;
    std::uint64_t valueOff_ = 0;
    std::uint64_t keyStart_ = 0;
    std::uint64_t valueStart_ = 0;
};

// ---- lock ----

namespace {
[[noreturn, gnu::cold, gnu::noinline]] void heldTwice() {
    throw BrennixError("Brennix: the calling thread already holds the table's lock");
}

// One per thread: its address is the thread's mark in the table locks,
// read without a call.
constinit thread_local char tSelf = 0;

inline const void* self() { return &tSelf; }

}  // namespace

inline void Brennix::lock() const {
    const void* me = self();
    const void* seen = nullptr;
    if (locer.compare_exchange_strong(seen, me, std::memory_order_acquire,
                                      std::memory_order_relaxed))
        return;
    // Only this thread ever stores its own mark, so seeing it means this
    // thread holds the lock already.
    if (seen == me) [[unlikely]]
        heldTwice();
    for (;;) {
        seen = nullptr;
        if (locer.compare_exchange_weak(seen, me, std::memory_order_acquire,
                                        std::memory_order_relaxed))
            return;
        if constexpr (slep == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(slep));
    }
}

inline void Brennix::unlock() const { locer.store(nullptr, std::memory_order_release); }

// Holds a table's lock for a scope, released on every exit.
class Brennix::Hold {
public:
    explicit Hold(const Brennix& t) : t_(t) { t_.lock(); }
    ~Hold() { t_.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    const Brennix& t_;
};

bool Brennix::block() const { return locer.load(std::memory_order_relaxed) == self(); }

void Brennix::block(bool take) {
    if (take) {
        lock();
        return;
    }
    if (!block()) throw BrennixError("Brennix: the calling thread does not hold the table's lock");
    unlock();
}

// ---- storage ----

// Heap storage of byte forms. Either one table's own bytes (writable, with
// room for growth), or a block shared read-only by the tables that getArray
// split from it, freed with the last of them: its count is set once to the
// number of tables that use it and only ever goes down.
struct Brennix::Store {
    std::atomic<std::size_t> refs;
    std::size_t capacity;
    bool shared;

    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this + 1); }

    static Store* make(std::size_t capacity, std::size_t users, bool shared) {
        void* p = ::operator new(sizeof(Store) + capacity);
        return new (p) Store{{users}, capacity, shared};
    }
    void destroy() {
        this->~Store();
        ::operator delete(this);
    }
    void release() {
        if (!shared) {
            destroy();
            return;
        }
        // A count of 1 seen with acquire means every other user has let go
        // and nobody can take it again, so the last one needs no write.
        if (refs.load(std::memory_order_acquire) == 1 ||
            refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy();
    }
};

Brennix::Brennix(Brennix&& other) {
    Hold h(other);
    form_ = std::exchange(other.form_, nullptr);
    store_ = std::exchange(other.store_, nullptr);
    size_ = std::exchange(other.size_, 0);
    unique_ = std::exchange(other.unique_, true);
}

void Brennix::dropStore() noexcept { store_->release(); }

void Brennix::releaseStore() {
    if (store_) store_->release();
    store_ = nullptr;
    form_ = nullptr;
    size_ = 0;
}

void Brennix::setEmpty() {
    form_ = nullptr;
    size_ = 0;
    unique_ = true;
    if (store_ && store_->shared) releaseStore();
}

std::uint8_t* Brennix::writable(std::size_t n, bool keep) {
    if (store_ && !store_->shared && store_->capacity >= n) {
        if (keep && !form_) std::memcpy(store_->bytes(), kEmptyForm, kHeader);
        return store_->bytes();
    }
    std::size_t capacity = n;
    if (keep && store_ && !store_->shared) capacity = std::max(n, 2 * store_->capacity);
    Store* s = Store::make(capacity, 1, false);
    if (keep) std::memcpy(s->bytes(), form(), formSize());
    releaseStore();
    store_ = s;
    return s->bytes();
}

inline const std::uint8_t* Brennix::form() const { return form_ ? form_ : kEmptyForm; }

inline Brennix::Lengths Brennix::lens() const {
    Lengths len;
    loadLengths(len, form());
    return len;
}

inline std::size_t Brennix::formSize() const { return form_ ? size_ : kHeader; }

std::span<const std::uint8_t> Brennix::array(Array a) const {
    const Lengths len = lens();
    if (len[a] == 0) return {};
    std::size_t off = kHeader;
    for (int i = 0; i < a; ++i) off += len[i];
    return Bytes(form() + off, len[a]);
}

Brennix::Block Brennix::copyArray(Array a) const {
    Hold h(*this);
    const auto s = array(a);
    return Block(s.begin(), s.end());
}

Brennix::Block Brennix::keytype() const { return copyArray(KeyType); }
Brennix::Block Brennix::keybuff() const { return copyArray(KeyBuff); }
Brennix::Block Brennix::keys() const { return copyArray(Keys); }
Brennix::Block Brennix::valuetype() const { return copyArray(ValueType); }
Brennix::Block Brennix::valuesbuff() const { return copyArray(ValuesBuff); }
Brennix::Block Brennix::values() const { return copyArray(Values); }

std::array<std::uint32_t, 6> Brennix::lengths() const {
    Hold h(*this);
    return lens();
}

// ---- codecs ----

std::uint8_t Brennix::gettype(const Value& it) {
    if (it.valueless_by_exception()) throw BrennixError(kWrongType);
    if (isNullTable(it)) return Code::None;
    return kTypes[it.index()].code;
}

Brennix::Block Brennix::getbytes(const Value& it) {
    const Encoded e(it);
    return Block(e.bytes.begin(), e.bytes.end());
}

Brennix::Value Brennix::getobj(std::span<const std::uint8_t> bs, std::uint8_t t) {
    const int r = kRowOfCode[t];
    if (r < 0) throw BrennixError(kWrongType);
    const TypeRow& row = kTypes[static_cast<std::size_t>(r)];
    if (bs.size() < row.minBytes)
        throw BrennixError("Brennix: " + std::to_string(bs.size()) +
                           " bytes are too few for type code " + std::to_string(t));
    return row.decode(bs);
}

bool Brennix::isyeki(std::span<const std::uint8_t> x, std::span<const std::uint8_t> y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0);
}

// ---- entries ----

bool Brennix::findLocked(const Encoded& key, EntryView& found) const {
    Walk w(*this);
    EntryView e;
    while (w.next(e)) {
        if (e.keyIs(key)) {
            found = e;
            return true;
        }
    }
    return false;
}

bool Brennix::appendLocked(const Encoded& key, const Encoded& value, bool chTekrari) {
    if (chTekrari) {
        EntryView e;
        if (findLocked(key, e)) return false;
    }
    Lengths len = lens();
    const std::array<std::uint64_t, ArrayCount> add = {1, 4, key.bytes.size(),
                                                       1, 4, value.bytes.size()};
    for (int i = 0; i < ArrayCount; ++i)
        if (len[i] + add[i] > kMaxLength) throw BrennixError("Brennix: table too large");

    std::array<std::size_t, ArrayCount> oldOff{}, newOff{};
    oldOff[0] = newOff[0] = kHeader;
    for (int i = 1; i < ArrayCount; ++i) {
        oldOff[i] = oldOff[i - 1] + len[i - 1];
        newOff[i] = newOff[i - 1] + len[i - 1] + add[i - 1];
    }
    const std::size_t size = newOff[Values] + len[Values] + add[Values];
    std::uint8_t* d = writable(size, true);
    // Move the arrays to their new places, last first, so none overwrites
    // another before it has moved; then write the entry at each old end.
    for (int i = ArrayCount - 1; i >= 1; --i)
        if (len[i]) std::memmove(d + newOff[i], d + oldOff[i], len[i]);
    d[newOff[KeyType] + len[KeyType]] = key.code;
    put32(d + newOff[KeyBuff] + len[KeyBuff], static_cast<std::uint32_t>(key.bytes.size()));
    if (!key.bytes.empty())
        std::memcpy(d + newOff[Keys] + len[Keys], key.bytes.data(), key.bytes.size());
    d[newOff[ValueType] + len[ValueType]] = value.code;
    put32(d + newOff[ValuesBuff] + len[ValuesBuff], static_cast<std::uint32_t>(value.bytes.size()));
    if (!value.bytes.empty())
        std::memcpy(d + newOff[Values] + len[Values], value.bytes.data(), value.bytes.size());
    for (int i = 0; i < ArrayCount; ++i) len[i] += static_cast<std::uint32_t>(add[i]);
    writeLengths(d, len);
    form_ = d;
    size_ = size;
    if (!chTekrari) unique_ = false;
    return true;
}

namespace {

// Key order for finding repeats: code, length, then bytes.
int compareKeys(const std::uint8_t codeA, Bytes a, const std::uint8_t codeB, Bytes b) {
    if (codeA != codeB) return codeA < codeB ? -1 : 1;
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.empty() ? 0 : std::memcmp(a.data(), b.data(), a.size());
}

}  // namespace

void Brennix::rebuildLocked(const Encoded& key, const Encoded* add) {
    // The surviving entries: not the removed key, and of every other key only
    // its first entry. The whole walk is checked before anything changes.
    std::vector<EntryView> kept;
    {
        const Lengths have = lens();
        // Every array must hold the count for the walk to succeed, so this
        // never reserves more than the arrays can describe.
        kept.reserve(std::min<std::size_t>({have[KeyType], have[ValueType], have[KeyBuff] / 4u,
                                            have[ValuesBuff] / 4u}));
        Walk w(*this);
        EntryView e;
        while (w.next(e))
            if (!e.keyIs(key)) kept.push_back(e);
    }
    // Drop repeated keys, keeping the first of each. A few entries compare
    // pairwise; more (only ever seen from a peer) are sorted, so that no
    // table makes this quadratic.
    constexpr std::size_t kPairwise = 16;
    if (kept.size() <= kPairwise) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            bool repeat = false;
            for (std::size_t j = 0; j < n && !repeat; ++j) repeat = kept[j].sameKey(kept[i]);
            if (!repeat) kept[n++] = kept[i];
        }
        kept.resize(n);
    } else {
        std::vector<std::uint32_t> order(kept.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
            const int c = compareKeys(kept[x].keyCode, kept[x].key, kept[y].keyCode, kept[y].key);
            return c != 0 ? c < 0 : x < y;
        });
        std::vector<bool> repeat(kept.size());
        for (std::size_t i = 1; i < order.size(); ++i)
            if (kept[order[i]].sameKey(kept[order[i - 1]])) repeat[order[i]] = true;
        std::size_t n = 0;
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (!repeat[i]) kept[n++] = kept[i];
        kept.resize(n);
    }

    const std::uint64_t entries = kept.size() + (add ? 1 : 0);
    std::array<std::uint64_t, ArrayCount> len{};
    len[KeyType] = len[ValueType] = entries;
    len[KeyBuff] = len[ValuesBuff] = 4 * entries;
    for (const auto& k : kept) {
        len[Keys] += k.key.size();
        len[Values] += k.value.size();
    }
    if (add) {
        len[Keys] += key.bytes.size();
        len[Values] += add->bytes.size();
    }
    std::uint64_t total = kHeader;
    for (auto l : len) {
        if (l > kMaxLength) throw BrennixError("Brennix: table too large");
        total += l;
    }
    if (entries == 0) {
        setEmpty();
        return;
    }
    // The kept entries point into the current storage: build the new form in
    // storage of its own, then let the old one go.
    Store* out = Store::make(static_cast<std::size_t>(total), 1, false);
    std::uint8_t* f = out->bytes();
    Lengths header;
    for (int i = 0; i < ArrayCount; ++i) header[i] = static_cast<std::uint32_t>(len[i]);
    writeLengths(f, header);
    std::uint8_t* kt = f + kHeader;
    std::uint8_t* kb = kt + len[KeyType];
    std::uint8_t* ks = kb + len[KeyBuff];
    std::uint8_t* vt = ks + len[Keys];
    std::uint8_t* vb = vt + len[ValueType];
    std::uint8_t* vs = vb + len[ValuesBuff];
    auto write = [&](std::uint8_t kc, Bytes k, std::uint8_t vc, Bytes v) {
        *kt++ = kc;
        put32(kb, static_cast<std::uint32_t>(k.size()));
        kb += 4;
        if (!k.empty()) std::memcpy(ks, k.data(), k.size());
        ks += k.size();
        *vt++ = vc;
        put32(vb, static_cast<std::uint32_t>(v.size()));
        vb += 4;
        if (!v.empty()) std::memcpy(vs, v.data(), v.size());
        vs += v.size();
    };
    for (const auto& k : kept) write(k.keyCode, k.key, k.valueCode, k.value);
    if (add) write(key.code, key.bytes, add->code, add->bytes);
    releaseStore();
    store_ = out;
    form_ = f;
    size_ = static_cast<std::size_t>(total);
    unique_ = true;
}

void Brennix::spliceLocked(const Encoded& key, const Encoded* add) {
    // Find the one entry with the key (the keys are unique).
    std::size_t index = 0;
    bool found = false;
    EntryView e;
    std::uint64_t keyAt = 0, valueAt = 0;
    {
        Walk w(*this);
        while (w.next(e)) {
            if (e.keyIs(key)) {
                found = true;
                keyAt = w.keyStart();
                valueAt = w.valueStart();
                break;
            }
            ++index;
        }
    }
    if (!found && !add) return;

    const Lengths len = lens();
    // Per array: where the removed entry's bytes start, how many go, and how
    // many the appended entry adds at the end.
    std::array<std::uint64_t, ArrayCount> at{}, cut{}, grow{};
    if (found) {
        at = {index, 4 * std::uint64_t{index}, keyAt, index, 4 * std::uint64_t{index}, valueAt};
        cut = {1, 4, e.key.size(), 1, 4, e.value.size()};
    } else {
        for (int i = 0; i < ArrayCount; ++i) at[i] = len[i];
    }
    if (add) grow = {1, 4, key.bytes.size(), 1, 4, add->bytes.size()};

    Lengths next;
    std::array<std::uint64_t, ArrayCount> oldOff{}, newOff{};
    std::uint64_t size = kHeader;
    for (int i = 0; i < ArrayCount; ++i) {
        const std::uint64_t l = len[i] - cut[i] + grow[i];
        if (l > kMaxLength) throw BrennixError("Brennix: table too large");
        next[i] = static_cast<std::uint32_t>(l);
        oldOff[i] = i == 0 ? kHeader : oldOff[i - 1] + len[i - 1];
        newOff[i] = size;
        size += l;
    }
    if (next[KeyType] == 0) {
        setEmpty();
        return;
    }

    // Shift in place when the storage is the table's own and large enough;
    // otherwise copy into new storage with room to grow, made before
    // anything changes.
    const bool inPlace = store_ && !store_->shared && store_->capacity >= size &&
                         (form_ == store_->bytes() || !form_);
    Store* fresh = inPlace ? nullptr : Store::make(static_cast<std::size_t>(size + size / 2), 1, false);
    std::uint8_t* d = inPlace ? store_->bytes() : fresh->bytes();
    const std::uint8_t* src = form();

    // Each array keeps the bytes before and after the removed entry; the
    // pieces stay in order, so moving those that go left first (in order)
    // and then those that go right (in reverse) never overwrites a piece
    // that has not moved yet.
    struct Piece {
        std::uint64_t from, to, n;
    };
    std::array<Piece, 2 * ArrayCount> pieces;
    for (int i = 0; i < ArrayCount; ++i) {
        pieces[2 * i] = {oldOff[i], newOff[i], at[i]};
        pieces[2 * i + 1] = {oldOff[i] + at[i] + cut[i], newOff[i] + at[i], len[i] - at[i] - cut[i]};
    }
    if (inPlace) {
        for (const Piece& p : pieces)
            if (p.n && p.to < p.from) std::memmove(d + p.to, d + p.from, p.n);
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            if (it->n && it->to > it->from) std::memmove(d + it->to, d + it->from, it->n);
    } else {
        for (const Piece& p : pieces)
            if (p.n) std::memcpy(d + p.to, src + p.from, p.n);
    }
    if (add) {
        auto end = [&](int i) { return d + newOff[i] + next[i] - grow[i]; };
        *end(KeyType) = key.code;
        put32(end(KeyBuff), static_cast<std::uint32_t>(key.bytes.size()));
        if (!key.bytes.empty()) std::memcpy(end(Keys), key.bytes.data(), key.bytes.size());
        *end(ValueType) = add->code;
        put32(end(ValuesBuff), static_cast<std::uint32_t>(add->bytes.size()));
        if (!add->bytes.empty()) std::memcpy(end(Values), add->bytes.data(), add->bytes.size());
    }
    writeLengths(d, next);
    if (fresh) {
        releaseStore();
        store_ = fresh;
    }
    form_ = d;
    size_ = static_cast<std::size_t>(size);
}


bool Brennix::addobj(const Value& key, const Value& value, bool chTekrari) {
    const Encoded k(key);
    const Encoded v(value);
    Hold h(*this);
    return appendLocked(k, v, chTekrari);
}

Brennix::Value Brennix::operator[](const Value& key) const {
    const Encoded k(key);
    Block bytes;
    std::uint8_t code = 0;
    {
        Hold h(*this);
        EntryView e;
        if (!findLocked(k, e)) return std::monostate{};
        bytes.assign(e.value.begin(), e.value.end());
        code = e.valueCode;
    }
    return getobj(bytes, code);
}

void Brennix::Replace(const Value& key, const Value& val) {
    const Encoded k(key);
    const Encoded v(val);
    Hold h(*this);
    if (unique_) spliceLocked(k, &v);
    else rebuildLocked(k, &v);
}

void Brennix::remove(const Value& it) {
    const Encoded k(it);
    Hold h(*this);
    if (unique_) spliceLocked(k, nullptr);
    else rebuildLocked(k, nullptr);
}

void Brennix::clear() {
    Hold h(*this);
    setEmpty();
}

bool Brennix::CopyTo(Brennix& dis, const Value& key, const Value& keyprim, bool chTekrari) const {
    const Value v = (*this)[key];
    return dis.addobj(keyprim, v, chTekrari);
}

std::vector<Brennix::Entry> Brennix::GetEnumerator() const {
    Hold h(*this);
    // Check the whole walk before sizing anything by the entry count.
    std::vector<EntryView> views;
    {
        Walk w(*this);
        EntryView e;
        while (w.next(e)) views.push_back(e);
    }
    std::vector<Entry> out;
    out.reserve(views.size());
    for (const auto& e : views)
        out.emplace_back(getobj(e.key, e.keyCode), getobj(e.value, e.valueCode));
    return out;
}

// ---- byte form ----

void Brennix::appendBin(Block& out) const {
    Hold h(*this);
    const std::uint8_t* f = form();
    out.insert(out.end(), f, f + formSize());
}

Brennix::Block Brennix::bin() const {
    Hold h(*this);
    const std::uint8_t* f = form();
    return Block(f, f + formSize());
}

// How a byte form parses: the size of the form it gives (0: an empty
// table), and whether its arrays were cut short by the end of the block.
struct Brennix::Parse {
    std::size_t size;
    bool clipped;

    [[gnu::always_inline]] static Parse of(std::span<const std::uint8_t> block) {
        if (block.size() < kHeader) return {0, false};
        const Header h = readHeader(block.data());
        const std::uint64_t avail = block.size() - kHeader;
        if (h.negative || h.total == 0 || avail == 0) return {0, false};
        if (h.total <= avail) [[likely]]
            return {static_cast<std::size_t>(kHeader + h.total), false};
        return {block.size(), true};
    }
};

inline void Brennix::adoptLocked(std::span<const std::uint8_t> block, const Parse& plan) {
    if (plan.size == 0) {
        setEmpty();
        return;
    }
    std::uint8_t* d = store_ && !store_->shared && store_->capacity >= plan.size
                          ? store_->bytes()
                          : writable(plan.size, false);
    std::memcpy(d, block.data(), plan.size);
    unique_ = false;  // a peer's bytes: checked by the first walk that needs it
    if (plan.clipped) [[unlikely]] {
        // Cut short by the end of the block: the arrays take what is left,
        // in order, under a header that tells what they hold.
        Lengths len;
        clipLengths(len, block.data(), plan.size - kHeader);
        writeLengths(d, len);
    }
    form_ = d;
    size_ = plan.size;
}

void Brennix::parseLocked(std::span<const std::uint8_t> block) {
    adoptLocked(block, Parse::of(block));
}

void Brennix::bin(std::span<const std::uint8_t> block) {
    // The block is the caller's: reading its header needs no lock.
    const Parse plan = Parse::of(block);
    Hold h(*this);
    adoptLocked(block, plan);
}

std::vector<Brennix> Brennix::getArray(std::span<const std::uint8_t> all) {
    // One pass over the headers: each table begins where the one before ends
    // (so the walk is one chain of dependent reads, the slow part), and each
    // is made as its header is read. The list is sized for a room's block of
    // 20 slots and grows past it; the cursor grows by at least 24 bytes a
    // step, so the split always ends.
    const std::uint8_t* p = all.data();
    const std::uint64_t size = all.size();
    std::vector<Brennix> out;
    if (size < kHeader) return out;
    constexpr std::uint64_t kRoom = 32;
    out.reserve(static_cast<std::size_t>(std::min(size / kHeader, kRoom)));
    // The whole tables with entries share one copy of the block, read-only
    // until one of them is changed. The tables are not yet visible to any
    // other thread, so they are filled in without their locks, and the copy's
    // count of users is set once they are all handed out.
    Store* backing = nullptr;
    std::size_t given = 0;
    auto settle = [&] {
        if (!backing) return;
        if (given == 0) backing->destroy();
        else backing->refs.store(given, std::memory_order_release);
    };
    // On an error the tables made so far let go of their shares with the list.
    try {
        std::uint64_t cursor = 0;
        while (size - cursor >= kHeader) {
            // A free slot's table is 24 zero bytes. Told apart without the
            // sum of its lengths, the next header's place is known before
            // this one's bytes arrive, so a run of free slots is walked
            // without waiting on each read.
            if (zeroHeader(p + cursor)) {
                out.emplace_back();
                cursor += kHeader;
                continue;
            }
            const Header h = readHeader(p + cursor);
            if (h.negative) [[unlikely]]
                throw BrennixError("Brennix: negative length in a table header");
            const std::uint64_t next = cursor + kHeader + h.total;
            Brennix& t = out.emplace_back();
            if (h.total != 0) {
                if (next > size) [[unlikely]] {
                    // The last table, cut short by the end of the block: it
                    // gets bytes of its own.
                    t.parseLocked(all.subspan(static_cast<std::size_t>(cursor)));
                    break;
                }
                if (!backing) {
                    backing = Store::make(static_cast<std::size_t>(size), 0, true);
                    std::memcpy(backing->bytes(), p, static_cast<std::size_t>(size));
                }
                t.unique_ = false;
                t.form_ = backing->bytes() + cursor;
                t.store_ = backing;
                t.size_ = static_cast<std::size_t>(next - cursor);
                ++given;
            }
            cursor = next;
        }
    } catch (...) {
        settle();
        throw;
    }
    settle();
    return out;
}

}  // namespace varnel
