#pragma once
// Vectors, rotations and colours in the engine's conventions: left-handed,
// y up, z forward, metres; Euler angles in degrees applied z, then x, then y.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <cstdint>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4x4 = glm::mat4;

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    friend bool operator==(const Color&, const Color&) = default;
    Color operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
    Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static Color Lerp(const Color& a, const Color& b, float t);
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

namespace math {

inline constexpr float Deg2Rad = 3.14159265358979323846f / 180.0f;
inline constexpr float Rad2Deg = 180.0f / 3.14159265358979323846f;

inline Vector3 zero() { return {0, 0, 0}; }
inline Vector3 one() { return {1, 1, 1}; }
inline Vector3 forward() { return {0, 0, 1}; }
inline Vector3 back() { return {0, 0, -1}; }
inline Vector3 up() { return {0, 1, 0}; }
inline Vector3 down() { return {0, -1, 0}; }
inline Vector3 right() { return {1, 0, 0}; }
inline Vector3 left() { return {-1, 0, 0}; }
inline Quaternion identity() { return Quaternion(1, 0, 0, 0); }

// Rotation from Euler angles in degrees: z first, then x, then y.
Quaternion Euler(float x, float y, float z);
inline Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }
// Euler angles in degrees of a rotation, each in [0, 360).
Vector3 EulerAngles(const Quaternion& q);
Quaternion AngleAxis(float degrees, const Vector3& axis);
// Rotation whose forward is `forward` and whose up is as close to `up` as possible.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = {0, 1, 0});
// Angle in degrees between two rotations.
float Angle(const Quaternion& a, const Quaternion& b);
float Angle(const Vector3& from, const Vector3& to);
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion Inverse(const Quaternion& q);
Quaternion FromToRotation(const Vector3& from, const Vector3& to);

float Distance(const Vector3& a, const Vector3& b);
float Magnitude(const Vector3& v);
Vector3 Normalized(const Vector3& v);  // zero for a (near) zero vector
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& normal);
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta);

float Clamp(float v, float lo, float hi);
int Clamp(int v, int lo, int hi);
float Clamp01(float v);
float Lerp(float a, float b, float t);  // t clamped to 0..1
Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
float InverseLerp(float a, float b, float v);
float MoveTowards(float current, float target, float maxDelta);
float Repeat(float t, float length);
float DeltaAngle(float current, float target);
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = INFINITY);
bool Approximately(float a, float b);
inline bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFinite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace math
}  // namespace engine
