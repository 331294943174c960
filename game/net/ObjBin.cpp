/*
 * Converts vectors, rotations and poses to fixed-size byte arrays and back. Vector3 keeps the
 * exact float bits, while Quaternion squeezes each component into two bytes through float2, and
 * Transform joins the two. Each decoder checks the length before it assigns anything, so input
 * that is too short throws and leaves the old value intact.
 */
#include "game/net/ObjBin.h"

#include <bit>
#include <cmath>
#include <string>

#include "game/net/BrennixError.h"

namespace varnel {

namespace {

// The low 8 bits of v truncated toward zero, defined for every float (the
// plain conversion is undefined outside the range of the integer type).
std::uint8_t lowByte(float v) {
    // Catches the infinity that a huge but finite input can reach when it is multiplied in
    // float2::F.
    if (!std::isfinite(v)) return 0;
    double m = std::fmod(std::trunc(static_cast<double>(v)), 256.0);
    // fmod keeps the sign of its input, so negatives are moved into 0..255: -1.5 truncates to -1
    // and becomes 255, while 300.7 becomes 44.
    if (m < 0) m += 256.0;
    return static_cast<std::uint8_t>(m);
}

void need(std::span<const std::uint8_t> bytes, std::size_t size, const char* what) {
    if (bytes.size() < size)
        throw BrennixError(std::string(what) + ": " + std::to_string(bytes.size()) +
                           " bytes, needs " + std::to_string(size));
}

// Shifting the bit pattern makes the byte order independent of the machine: 1.0f is 0x3F800000 and
// is stored as 00 00 80 3F.
void putFloat(std::uint8_t* out, float v) {
    auto u = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

float getFloat(const std::uint8_t* in) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return std::bit_cast<float>(u);
}

}  // namespace

float ObjBin::float2::F() const {
    // Each step is its own statement so that no compiler fuses them into a
    // wider operation: peers compute the same single-precision result.
    const float fine = static_cast<float>(a) / 32640.0f;
    const float coarse = static_cast<float>(b) / 127.5f;
    const float sum = fine + coarse;
    return sum - 1.0078125f;
}

// The offset makes the range start at zero, b takes the whole coarse steps, and a takes what is
// left in fine steps, 256 to a coarse one. For x = 0, X is 1.0078125, coarse is about 128.5 so b =
// 128, whole is 32895, and a = 32895 - 32768 = 127. F() turns that pair back into 0.
void ObjBin::float2::F(float x) {
    if (!std::isfinite(x)) x = 0.0f;
    const float X = x + 1.0078125f;
    const float coarse = X * 127.5f;
    b = lowByte(coarse);
    const float whole = X * 32640.0f;
    const float taken = static_cast<float>(b) * 256.0f;
    const float rest = whole - taken;
    a = lowByte(rest);
}

std::array<std::uint8_t, ObjBin::Vector3::size> ObjBin::Vector3::bin() const {
    std::array<std::uint8_t, size> out{};
    putFloat(out.data(), x);
    putFloat(out.data() + 4, y);
    putFloat(out.data() + 8, z);
    return out;
}

void ObjBin::Vector3::bin(std::span<const std::uint8_t> bytes) {
    need(bytes, size, "ObjBin.Vector3");
    x = getFloat(bytes.data());
    y = getFloat(bytes.data() + 4);
    z = getFloat(bytes.data() + 8);
}

std::array<std::uint8_t, ObjBin::Quaternion::size> ObjBin::Quaternion::bin() const {
    std::array<std::uint8_t, size> out{};
    const float c[4] = {x, y, z, w};
    for (int k = 0; k < 4; ++k) {
        const float2 f(c[k]);
        out[2 * k] = f.a;
        out[2 * k + 1] = f.b;
    }
    return out;
}

// The components come back rounded to the code's steps and are not normalised here, so the length
// may differ slightly from 1.
void ObjBin::Quaternion::bin(std::span<const std::uint8_t> bytes) {
    need(bytes, size, "ObjBin.Quaternion");
    float* c[4] = {&x, &y, &z, &w};
    for (int k = 0; k < 4; ++k) *c[k] = float2(bytes[2 * k], bytes[2 * k + 1]).F();
}

std::array<std::uint8_t, ObjBin::Transform::size> ObjBin::Transform::bin() const {
    std::array<std::uint8_t, size> out{};
    const auto p = pos.bin();
    const auto r = rot.bin();
    std::copy(p.begin(), p.end(), out.begin());
    std::copy(r.begin(), r.end(), out.begin() + Vector3::size);
    return out;
}

void ObjBin::Transform::bin(std::span<const std::uint8_t> bytes) {
    // Checking all 20 bytes up front keeps a short input from replacing pos and then failing on
    // rot.
    need(bytes, size, "ObjBin.Transform");
    pos.bin(bytes.first(Vector3::size));
    rot.bin(bytes.subspan(Vector3::size));
}

}  // namespace varnel
