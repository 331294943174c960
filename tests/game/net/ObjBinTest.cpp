#include "game/net/ObjBin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "game/net/BrennixError.h"

namespace varnel {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <std::size_t N>
Bytes toBytes(const std::array<std::uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

struct Float2Case {
    float x;
    std::uint8_t a, b;
    float readBack;
};

TEST(ObjBinFloat2, EncodesKnownValuesAndReadsThemBack) {
    const Float2Case cases[] = {
        {1.0f, 255, 255, 1.0f},
        {-1.0078125f, 0, 0, -1.0078125f},
        {0.0f, 127, 128, 0.0f},
        {0.5f, 63, 192, 0.5f},
        {-1.0f, 255, 0, -1.0f},
        // Outside the range only the low 8 bits of each step survive:
        // b = 319 mod 256 = 63, a = (81855 - 63 * 256) mod 256 = 191.
        {1.5f, 191, 63, 191 / 32640.0f + 63 / 127.5f - 1.0078125f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const ObjBin::float2 f(c.x);
        EXPECT_EQ(f.a, c.a);
        EXPECT_EQ(f.b, c.b);
        EXPECT_EQ(f.F(), c.readBack);
    }
}

TEST(ObjBinFloat2, WritingFOverwritesBothBytes) {
    ObjBin::float2 f(0, 0);
    f.F(0.5f);
    EXPECT_EQ(f, ObjBin::float2(63, 192));
}

TEST(ObjBinFloat2, NonFiniteAndHugeInputsAreDefined) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(ObjBin::float2(x), ObjBin::float2(127, 128));  // the code of 0
    }
    // Finite but far outside: the low 8 bits of an integer this large are 0.
    EXPECT_EQ(ObjBin::float2(1e30f), ObjBin::float2(0, 0));
    EXPECT_EQ(ObjBin::float2(-1e30f), ObjBin::float2(0, 0));
}

TEST(ObjBinFloat2, EveryInputInRangeReadsBackWithinOneStep) {
    // The code truncates, so the exact error is below one step of 1/32640;
    // the single-precision read near 1.0 adds at most one rounding of 2^-23.
    const double tolerance = 1.0 / 32640 + std::ldexp(1.0, -23);
    const float lo = -1.0078125f, hi = 1.0f;
    double worst = 0;
    auto check = [&](float x) {
        const double err = std::fabs(static_cast<double>(ObjBin::float2(x).F()) - x);
        worst = std::max(worst, err);
        if (err > tolerance) ADD_FAILURE() << "x = " << x << " reads back off by " << err;
    };
    // A grid of 64 points per step across the whole range ...
    const long points = 64L * 65535;
    for (long i = 0; i <= points; ++i)
        check(static_cast<float>(lo + (static_cast<double>(hi) - lo) * i / points));
    // ... and a stride through the float values themselves, which are densest near 0.
    for (float x = lo; x <= hi; x = std::nextafter(x + std::max(std::fabs(x) * 1e-4f, 1e-9f), 2.0f))
        check(x);
    EXPECT_LE(worst, tolerance);
}

TEST(ObjBinCodecs, KnownByteForms) {
    EXPECT_EQ(toBytes(ObjBin::Quaternion(0, 0, 0, 1).bin()),
              (Bytes{0x7F, 0x80, 0x7F, 0x80, 0x7F, 0x80, 0xFF, 0xFF}));
    EXPECT_EQ(toBytes(ObjBin::Vector3(1.0f, -2.0f, 0.0f).bin()),
              (Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00}));

    const ObjBin::Vector3 pos(1.0f, -2.0f, 0.0f);
    const ObjBin::Quaternion rot(0, 0, 0, 1);
    Bytes pose = toBytes(pos.bin());
    const Bytes r = toBytes(rot.bin());
    pose.insert(pose.end(), r.begin(), r.end());
    EXPECT_EQ(toBytes(ObjBin::Transform(pos, rot).bin()), pose);
}

TEST(ObjBinCodecs, ReadBackFromBytes) {
    const ObjBin::Vector3 v(3.25f, -1e-40f, std::numeric_limits<float>::max());
    ObjBin::Vector3 v2;
    v2.bin(v.bin());
    EXPECT_EQ(v2, v);  // exact, denormals and extremes included

    // A quaternion reads each pair of bytes as a float2 code.
    ObjBin::Quaternion q;
    q.bin(Bytes{0x7F, 0x80, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF});
    EXPECT_EQ(q, ObjBin::Quaternion(0.0f, -1.0078125f, -1.0f, 1.0f));

    ObjBin::Transform t;
    const ObjBin::Transform src(v, ObjBin::Quaternion(0, 0, 0, 1));
    Bytes bytes = toBytes(src.bin());
    bytes.push_back(0xAB);  // extra bytes are ignored
    t.bin(bytes);
    EXPECT_EQ(t, src);
}

TEST(ObjBinCodecs, ShortBytesFailAndLeaveTheValue) {
    const Bytes seven(7, 0), eleven(11, 0), nineteen(19, 0);
    ObjBin::Quaternion q(1, 2, 3, 4);
    EXPECT_THROW(q.bin(seven), BrennixError);
    EXPECT_EQ(q, ObjBin::Quaternion(1, 2, 3, 4));
    ObjBin::Vector3 v(1, 2, 3);
    EXPECT_THROW(v.bin(eleven), BrennixError);
    EXPECT_EQ(v, ObjBin::Vector3(1, 2, 3));
    ObjBin::Transform t(v, q);
    EXPECT_THROW(t.bin(nineteen), BrennixError);
    EXPECT_EQ(t, ObjBin::Transform(v, q));
}

}  // namespace
}  // namespace varnel
