#include "game/net/Brennix.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_set>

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

void append32(Block& out, std::uint32_t v) {
    std::uint8_t b[4];
    put32(b, v);
    out.insert(out.end(), b, b + 4);
}

void append64(Block& out, std::uint64_t v) {
    append32(out, static_cast<std::uint32_t>(v));
    append32(out, static_cast<std::uint32_t>(v >> 32));
}

[[noreturn]] void malformed(const char* what) {
    throw BrennixError(std::string("Brennix: malformed table: ") + what);
}

// The six lengths at the start of a byte form; `negative` when any is below 0.
struct Header {
    std::array<std::uint32_t, 6> len{};
    bool negative = false;
    std::uint64_t total() const {
        std::uint64_t t = 0;
        for (auto l : len) t += l;
        return t;
    }
};

Header readHeader(const std::uint8_t* p) {
    Header h;
    for (int i = 0; i < 6; ++i) {
        const auto v = static_cast<std::int32_t>(get32(p + 4 * i));
        if (v < 0) h.negative = true;
        h.len[i] = static_cast<std::uint32_t>(v);
    }
    return h;
}

// Array lengths of a table parsed from `avail` bytes after its header: each
// array takes what its length asks or what is left, the later ones get the rest.
std::array<std::uint32_t, 6> clipLengths(const Header& h, std::uint64_t avail) {
    std::array<std::uint32_t, 6> out{};
    for (int i = 0; i < 6; ++i) {
        const std::uint64_t take = std::min<std::uint64_t>(h.len[i], avail);
        out[i] = static_cast<std::uint32_t>(take);
        avail -= take;
    }
    return out;
}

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

void put(const std::monostate&, Block&) {}
void put(const std::string& v, Block& out) { out.assign(v.begin(), v.end()); }
void put(std::int32_t v, Block& out) { append32(out, static_cast<std::uint32_t>(v)); }
void put(float v, Block& out) { append32(out, std::bit_cast<std::uint32_t>(v)); }
void put(double v, Block& out) { append64(out, std::bit_cast<std::uint64_t>(v)); }
void put(std::int64_t v, Block& out) { append64(out, static_cast<std::uint64_t>(v)); }
void put(std::uint8_t v, Block& out) { out.assign({v, 0}); }
void put(bool v, Block& out) { out.assign({static_cast<std::uint8_t>(v ? 1 : 0)}); }
void put(const ObjBin::float2& v, Block& out) { out.assign({v.a, v.b}); }
template <class Codec>
void putCodec(const Codec& v, Block& out) {
    const auto b = v.bin();
    out.assign(b.begin(), b.end());
}
void put(const ObjBin::Quaternion& v, Block& out) { putCodec(v, out); }
void put(const ObjBin::Vector3& v, Block& out) { putCodec(v, out); }
void put(const ObjBin::Transform& v, Block& out) { putCodec(v, out); }
void put(const std::shared_ptr<Brennix>& v, Block& out) {
    if (v) out = v->bin();
}
void put(const Block& v, Block& out) { out = v; }

struct TypeRow {
    std::uint8_t code;
    std::size_t minBytes;
    Value (*decode)(Bytes);
    void (*encode)(const Value&, Block&);
};

template <std::size_t I>
constexpr TypeRow row(std::uint8_t code, std::size_t minBytes) {
    using T = std::variant_alternative_t<I, Value>;
    return {code, minBytes,
            [](Bytes bs) { return Value(std::in_place_index<I>, take<T>(bs)); },
            [](const Value& v, Block& out) { put(std::get<I>(v), out); }};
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
        if (i_ >= kt_.size()) return false;
        if (i_ >= vt_.size()) malformed("fewer value codes than key codes");
        e.keyCode = kt_[i_];
        e.valueCode = vt_[i_];
        e.key = slice(kb_, ks_, keyOff_, "key");
        e.value = slice(vb_, vs_, valueOff_, "value");
        ++i_;
        return true;
    }

private:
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
};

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

// ---- lock ----

void Brennix::lock() const {
    const auto me = std::this_thread::get_id();
    // Only this thread ever stores its own id, so a relaxed read is exact here.
    if (owner_.load(std::memory_order_relaxed) == me)
        throw BrennixError("Brennix: the calling thread already holds the table's lock");
    while (!locer.try_lock()) {
        if constexpr (slep == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(slep));
    }
    owner_.store(me, std::memory_order_relaxed);
}

void Brennix::unlock() const {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    locer.unlock();
}

bool Brennix::block() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void Brennix::block(bool take) {
    if (take) {
        lock();
        return;
    }
    if (!block()) throw BrennixError("Brennix: the calling thread does not hold the table's lock");
    unlock();
}

// ---- storage ----

Brennix::Brennix(Brennix&& other) {
    Hold h(other);
    len_ = other.len_;
    own_ = std::move(other.own_);
    shared_ = std::move(other.shared_);
    sharedOffset_ = other.sharedOffset_;
    other.len_ = {};
    other.own_.clear();
    other.shared_.reset();
    other.sharedOffset_ = 0;
}

const std::uint8_t* Brennix::data() const {
    return shared_ ? shared_.get() + sharedOffset_ : own_.data();
}

std::size_t Brennix::dataSize() const {
    std::size_t n = 0;
    for (auto l : len_) n += l;
    return n;
}

std::span<const std::uint8_t> Brennix::array(Array a) const {
    if (len_[a] == 0) return {};
    std::size_t off = 0;
    for (int i = 0; i < a; ++i) off += len_[i];
    return Bytes(data() + off, len_[a]);
}

Brennix::Block Brennix::copyArray(Array a) const {
    Hold h(*this);
    const auto s = array(a);
    return Block(s.begin(), s.end());
}

void Brennix::detach() {
    if (!shared_) return;
    const std::uint8_t* d = data();
    own_.assign(d, d + dataSize());
    shared_.reset();
    sharedOffset_ = 0;
}

Brennix::Block Brennix::keytype() const { return copyArray(KeyType); }
Brennix::Block Brennix::keybuff() const { return copyArray(KeyBuff); }
Brennix::Block Brennix::keys() const { return copyArray(Keys); }
Brennix::Block Brennix::valuetype() const { return copyArray(ValueType); }
Brennix::Block Brennix::valuesbuff() const { return copyArray(ValuesBuff); }
Brennix::Block Brennix::values() const { return copyArray(Values); }

std::array<std::uint32_t, 6> Brennix::lengths() const {
    Hold h(*this);
    return len_;
}

// ---- codecs ----

std::uint8_t Brennix::gettype(const Value& it) {
    if (it.valueless_by_exception()) throw BrennixError(kWrongType);
    if (isNullTable(it)) return Code::None;
    return kTypes[it.index()].code;
}

Brennix::Block Brennix::getbytes(const Value& it) {
    if (it.valueless_by_exception()) throw BrennixError(kWrongType);
    Block out;
    kTypes[it.index()].encode(it, out);
    return out;
}

Brennix::Encoded Brennix::encode(const Value& v) {
    return Encoded{gettype(v), getbytes(v)};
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
    const std::array<std::uint64_t, ArrayCount> add = {1, 4, key.bytes.size(),
                                                       1, 4, value.bytes.size()};
    for (int i = 0; i < ArrayCount; ++i)
        if (len_[i] + add[i] > kMaxLength) throw BrennixError("Brennix: table too large");

    detach();
    std::array<std::size_t, ArrayCount> oldOff{}, newOff{};
    for (int i = 1; i < ArrayCount; ++i) {
        oldOff[i] = oldOff[i - 1] + len_[i - 1];
        newOff[i] = newOff[i - 1] + len_[i - 1] + add[i - 1];
    }
    std::size_t grow = 0;
    for (auto a : add) grow += a;
    own_.resize(dataSize() + grow);
    std::uint8_t* d = own_.data();
    // Move the arrays to their new places, last first, so none overwrites
    // another before it has moved; then write the entry at each old end.
    for (int i = ArrayCount - 1; i >= 1; --i)
        if (len_[i]) std::memmove(d + newOff[i], d + oldOff[i], len_[i]);
    d[newOff[KeyType] + len_[KeyType]] = key.code;
    put32(d + newOff[KeyBuff] + len_[KeyBuff], static_cast<std::uint32_t>(key.bytes.size()));
    if (!key.bytes.empty())
        std::memcpy(d + newOff[Keys] + len_[Keys], key.bytes.data(), key.bytes.size());
    d[newOff[ValueType] + len_[ValueType]] = value.code;
    put32(d + newOff[ValuesBuff] + len_[ValuesBuff], static_cast<std::uint32_t>(value.bytes.size()));
    if (!value.bytes.empty())
        std::memcpy(d + newOff[Values] + len_[Values], value.bytes.data(), value.bytes.size());
    for (int i = 0; i < ArrayCount; ++i) len_[i] += static_cast<std::uint32_t>(add[i]);
    return true;
}

namespace {

struct KeyRef {
    std::uint8_t code;
    std::string_view bytes;
    bool operator==(const KeyRef&) const = default;
};
struct KeyRefHash {
    std::size_t operator()(const KeyRef& k) const {
        return std::hash<std::string_view>()(k.bytes) * 31 + k.code;
    }
};
KeyRef refOf(std::uint8_t code, Bytes b) {
    return {code, std::string_view(reinterpret_cast<const char*>(b.data()), b.size())};
}

}  // namespace

void Brennix::removeLocked(const Encoded& key) {
    // Choose the surviving entries: not the removed key, and of every other
    // key only its first entry (the rebuild appends with the duplicate check).
    // Small tables compare linearly; a large one (only ever seen from a peer)
    // uses a hash set so that a hostile table cannot make this quadratic.
    constexpr std::size_t kLinear = 32;
    std::vector<EntryView> kept;
    std::unordered_set<KeyRef, KeyRefHash> seen;
    auto duplicate = [&](const EntryView& e) {
        if (kept.size() < kLinear)
            return std::any_of(kept.begin(), kept.end(),
                               [&](const EntryView& k) { return k.sameKey(e); });
        if (seen.empty())
            for (const auto& k : kept) seen.insert(refOf(k.keyCode, k.key));
        return !seen.insert(refOf(e.keyCode, e.key)).second;
    };
    Walk w(*this);
    EntryView e;
    while (w.next(e))
        if (!e.keyIs(key) && !duplicate(e)) kept.push_back(e);

    std::array<std::uint32_t, ArrayCount> len{};
    len[KeyType] = len[ValueType] = static_cast<std::uint32_t>(kept.size());
    len[KeyBuff] = len[ValuesBuff] = static_cast<std::uint32_t>(4 * kept.size());
    std::size_t total = 10 * kept.size();
    for (const auto& k : kept) {
        len[Keys] += static_cast<std::uint32_t>(k.key.size());
        len[Values] += static_cast<std::uint32_t>(k.value.size());
        total += k.key.size() + k.value.size();
    }
    Block out(total);
    std::uint8_t* kt = out.data();
    std::uint8_t* kb = kt + len[KeyType];
    std::uint8_t* ks = kb + len[KeyBuff];
    std::uint8_t* vt = ks + len[Keys];
    std::uint8_t* vb = vt + len[ValueType];
    std::uint8_t* vs = vb + len[ValuesBuff];
    for (const auto& k : kept) {
        *kt++ = k.keyCode;
        put32(kb, static_cast<std::uint32_t>(k.key.size()));
        kb += 4;
        if (!k.key.empty()) std::memcpy(ks, k.key.data(), k.key.size());
        ks += k.key.size();
        *vt++ = k.valueCode;
        put32(vb, static_cast<std::uint32_t>(k.value.size()));
        vb += 4;
        if (!k.value.empty()) std::memcpy(vs, k.value.data(), k.value.size());
        vs += k.value.size();
    }
    own_ = std::move(out);
    shared_.reset();
    sharedOffset_ = 0;
    len_ = len;
}

bool Brennix::addobj(const Value& key, const Value& value, bool chTekrari) {
    const Encoded k = encode(key);
    const Encoded v = encode(value);
    Hold h(*this);
    return appendLocked(k, v, chTekrari);
}

Brennix::Value Brennix::operator[](const Value& key) const {
    const Encoded k = encode(key);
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
    const Encoded k = encode(key);
    const Encoded v = encode(val);
    Hold h(*this);
    removeLocked(k);
    appendLocked(k, v, false);
}

void Brennix::remove(const Value& it) {
    const Encoded k = encode(it);
    Hold h(*this);
    removeLocked(k);
}

void Brennix::clear() {
    Hold h(*this);
    own_.clear();
    shared_.reset();
    sharedOffset_ = 0;
    len_ = {};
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
    std::uint8_t header[kHeader];
    for (int i = 0; i < ArrayCount; ++i) put32(header + 4 * i, len_[i]);
    out.insert(out.end(), header, header + kHeader);
    const std::uint8_t* d = data();
    out.insert(out.end(), d, d + dataSize());
}

Brennix::Block Brennix::bin() const {
    Block out;
    {
        Hold h(*this);
        out.reserve(kHeader + dataSize());
    }
    appendBin(out);
    return out;
}

void Brennix::parseLocked(std::span<const std::uint8_t> block) {
    shared_.reset();
    sharedOffset_ = 0;
    len_ = {};
    own_.clear();
    if (block.size() < kHeader) return;
    const Header h = readHeader(block.data());
    if (h.negative) return;
    len_ = clipLengths(h, block.size() - kHeader);
    own_.assign(block.data() + kHeader, block.data() + kHeader + dataSize());
}

void Brennix::bin(std::span<const std::uint8_t> block) {
    Hold h(*this);
    parseLocked(block);
}

std::vector<Brennix> Brennix::getArray(std::span<const std::uint8_t> all) {
    // First pass over the headers alone: count the tables and refuse a
    // negative length before anything is allocated. The cursor grows by at
    // least 24 bytes a step, so the split always ends.
    const std::uint64_t size = all.size();
    std::uint64_t cursor = 0;
    std::size_t count = 0;
    bool anyData = false;
    while (size - cursor >= kHeader) {
        const Header h = readHeader(all.data() + cursor);
        if (h.negative) throw BrennixError("Brennix: negative length in a table header");
        ++count;
        anyData = anyData || (h.total() > 0 && size - cursor > kHeader);
        cursor += kHeader + h.total();
        if (cursor > size) break;
    }

    std::vector<Brennix> out;
    out.reserve(count);
    // All tables share one copy of the block until one of them is changed.
    std::shared_ptr<std::uint8_t[]> backing;
    if (anyData) {
        const std::size_t used = static_cast<std::size_t>(std::min(cursor, size));
        backing = std::make_shared_for_overwrite<std::uint8_t[]>(used);
        std::memcpy(backing.get(), all.data(), used);
    }
    cursor = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Header h = readHeader(all.data() + cursor);
        Brennix& t = out.emplace_back();
        t.len_ = clipLengths(h, size - cursor - kHeader);
        if (t.dataSize() > 0) {
            t.shared_ = backing;
            t.sharedOffset_ = static_cast<std::size_t>(cursor + kHeader);
        }
        cursor += kHeader + h.total();
    }
    return out;
}

}  // namespace varnel
