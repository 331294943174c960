#pragma once
// Value codecs of the multiplayer library beyond the plain types: a two-byte
// fixed-point number in about -1..1, a rotation packed into 8 bytes, a vector
// of three floats and a pose. `ObjBin` itself only names them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace varnel {

class ObjBin {
public:
    // A number in [-1.0078125, 1.0] in steps of 1/32640: `b` is the coarse
    // byte (1/127.5 per step), `a` the fine byte (1/32640 per step).
    struct float2 {
        static constexpr std::size_t size = 2;

        std::uint8_t a = 0;
        std::uint8_t b = 0;

        float2() = default;
        float2(std::uint8_t a_, std::uint8_t b_) : a(a_), b(b_) {}
        // Sets F to x.
        explicit float2(float x) { F(x); }

        // a/32640 + b/127.5 - 1.0078125, in single precision.
        float F() const;
        // Encodes x in single-precision arithmetic; only the low 8 bits of each
        // byte survive, so an input outside the range wraps. A non-finite x
        // encodes as 0.
        void F(float x);

        friend bool operator==(const float2&, const float2&) = default;
    };

    // Three single-precision floats, little-endian, at bytes 0, 4 and 8.
    struct Vector3 {
        static constexpr std::size_t size = 12;

        float x = 0, y = 0, z = 0;

        Vector3() = default;
        Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

        std::array<std::uint8_t, size> bin() const;
        // Reads the first 12 bytes; fewer bytes is an error, extra ones are ignored.
        void bin(std::span<const std::uint8_t> bytes);

        friend bool operator==(const Vector3&, const Vector3&) = default;
    };

    // A rotation as four float2 codes (x, y, z, w), each `a` then `b`.
    struct Quaternion {
        static constexpr std::size_t size = 8;

        float x = 0, y = 0, z = 0, w = 0;

        Quaternion() = default;
        Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

        std::array<std::uint8_t, size> bin() const;
        // Reads the first 8 bytes; fewer bytes is an error, extra ones are ignored.
        void bin(std::span<const std::uint8_t> bytes);

        friend bool operator==(const Quaternion&, const Quaternion&) = default;
    };

    // A pose: the 12 bytes of `pos`, then the 8 bytes of `rot`.
    struct Transform {
        static constexpr std::size_t size = Vector3::size + Quaternion::size;

        Vector3 pos;
        Quaternion rot;

        Transform() = default;
        Transform(const Vector3& pos_, const Quaternion& rot_) : pos(pos_), rot(rot_) {}

        std::array<std::uint8_t, size> bin() const;
        // Reads the first 20 bytes; fewer bytes is an error, extra ones are ignored.
        void bin(std::span<const std::uint8_t> bytes);

        friend bool operator==(const Transform&, const Transform&) = default;
    };
};

}  // namespace varnel
