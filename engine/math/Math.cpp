/*
 * Stateless helpers for colours, angles, vectors and rotations, with degrees at the interface and
 * radians only inside the trigonometric calls. The rotation builders share one convention for
 * degenerate input: Normalized gives an exact zero vector for a direction too short to use, and
 * they answer that with the identity. Scalar helpers build on Clamp, and the angle wrapping of
 * DeltaAngle on Repeat. Only SmoothDamp carries state between calls, in the velocity its caller
 * keeps.
 */
#include "engine/math/Math.h"

#include <algorithm>

namespace engine {

Color Color::Lerp(const Color& a, const Color& b, float t) {
    t = math::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

namespace math {

// The rightmost factor acts first, so this product turns about z, then x, then y. EulerAngles
// inverts exactly this order; change both together.
Quaternion Euler(float x, float y, float z) {
    const Quaternion qx = glm::angleAxis(x * Deg2Rad, Vector3(1, 0, 0));
    const Quaternion qy = glm::angleAxis(y * Deg2Rad, Vector3(0, 1, 0));
    const Quaternion qz = glm::angleAxis(z * Deg2Rad, Vector3(0, 0, 1));
    return qy * qx * qz;
}

static float Wrap360(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0) r += 360.0;
    // Narrowing can round up to the excluded end: -1e-9 becomes 359.999999999 as a double but 360
    // as a float, hence the second subtraction.
    float f = static_cast<float>(r);
    if (f >= 360.0f) f -= 360.0f;
    return f + 0.0f;  // never -0
}

Vector3 EulerAngles(const Quaternion& qIn) {
    // In double precision: near x = +-90 degrees single precision loses hundredths of a degree.
    const glm::dquat q = glm::normalize(glm::dquat(qIn.w, qIn.x, qIn.y, qIn.z));
    const glm::dmat3 m = glm::mat3_cast(q);
    // glm is column-major: m[col][row]. R = Ry * Rx * Rz, so
    // r12 = -sin x, r10 = cos x sin z, r11 = cos x cos z, r02 = sin y cos x, r22 = cos y cos x.
    const double r12 = m[2][1], r02 = m[2][0], r22 = m[2][2], r10 = m[0][1], r11 = m[1][1];
    const double r20 = m[0][2], r00 = m[0][0];
    // This is |cos x|, so x comes out within -90..90 before wrapping; a pitch of -30 is returned
    // as 330.
    const double cx = std::sqrt(r10 * r10 + r11 * r11);
    const double x = std::atan2(-r12, cx);
    double y, z;
    if (cx > 1e-9) {
        y = std::atan2(r02, r22);
        z = std::atan2(r10, r11);
    } else {
        // Gimbal lock: fold the roll into the yaw.
        y = std::atan2(-r20, r00);
        z = 0;
    }
    constexpr double kDeg = 180.0 / 3.14159265358979323846;
    return {Wrap360(x * kDeg), Wrap360(y * kDeg), Wrap360(z * kDeg)};
}

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    const Vector3 n = Normalized(axis);
    // The exact comparison works because Normalized returns a true zero for short input.
    if (n == Vector3(0)) return identity();
    return glm::angleAxis(degrees * Deg2Rad, n);
}

Quaternion LookRotation(const Vector3& forwardIn, const Vector3& upIn) {
    Vector3 f = Normalized(forwardIn);
    if (f == Vector3(0)) return identity();
    Vector3 r = glm::cross(upIn, f);
    // An up that is zero or parallel to forward gives no right vector. The substitute is world y,
    // or x when forward is itself nearly vertical, so the cross product cannot vanish again.
    if (glm::length(r) < 1e-6f) r = glm::cross(std::abs(f.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0), f);
    r = glm::normalize(r);
    const Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

float Angle(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    // The cutoff makes differences below roughly 0.16 degrees read as exactly zero.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Rad2Deg;
}

float Angle(const Vector3& from, const Vector3& to) {
    const float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denom < 1e-15f) return 0;
    // Rounding can push the cosine just past 1, where acos would give NaN.
    return std::acos(std::clamp(glm::dot(from, to) / denom, -1.0f, 1.0f)) * Rad2Deg;
}

// Positive when the turn follows the cross product along axis: from x to z about y gives -90. A
// zero product keeps the angle positive.
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    const float a = Angle(from, to);
    const float s = glm::dot(axis, glm::cross(from, to));
    return s < 0 ? -a : a;
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) { return glm::slerp(a, b, Clamp01(t)); }
Quaternion Inverse(const Quaternion& q) { return glm::inverse(q); }

Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
    const Vector3 f = Normalized(from), t = Normalized(to);
    if (f == Vector3(0) || t == Vector3(0)) return identity();
    return glm::rotation(f, t);
}

float Distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }
float Magnitude(const Vector3& v) { return glm::length(v); }
// The zero result is exact, and callers test for it with ==.
Vector3 Normalized(const Vector3& v) {
    const float l = glm::length(v);
    return l > 1e-5f ? v / l : Vector3(0);
}
// Dividing by the squared length lets normal have any length; a near-zero one leaves v unchanged.
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& normal) {
    const float sq = glm::dot(normal, normal);
    if (sq < 1e-15f) return v;
    return v - normal * (glm::dot(v, normal) / sq);
}
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
    const Vector3 d = target - current;
    const float l = glm::length(d);
    // Arriving returns target itself, so callers can compare for equality. The zero test prevents
    // 0/0 when maxDelta is negative.
    if (l <= maxDelta || l == 0.0f) return target;
    return current + d / l * maxDelta;
}

// NaN fails both comparisons and passes through.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Clamp01(t); }
// Also works with a above b: (10, 0, 2.5) gives 0.75.
float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
float MoveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
namespace {
// std::floor(q), cheaper for the quotients Repeat meets every step (a wheel's
// spin): a non-zero |q| under 2^22 is floored through an integer, exactly;
// zeros (whose sign std::floor keeps), larger values and NaN go to std::floor.
float FloorOf(float q) {
    if (q != 0 && q > -4194304.0f && q < 4194304.0f) {
        const float f = static_cast<float>(static_cast<int>(q));
        // The cast truncates towards zero, so -2.5 becomes -2 and needs one less.
        return f > q ? f - 1.0f : f;
    }
    return std::floor(q);
}
}  // namespace

// Negative t wraps upwards: Repeat(-90, 360) is 270. The clamp absorbs rounding at the ends.
float Repeat(float t, float length) { return Clamp(t - FloorOf(t / length) * length, 0.0f, length); }
// Shortest signed turn, in (-180, 180]: from 350 to 10 is 20, from 10 to 350 is -20.
float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime, float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Rational approximation of e^-x, the decay of a critically damped spring.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float originalTo = target;
    const float maxChange = maxSpeed * smoothTime;
    // Limiting the gap limits the speed: from 0 to 10 with maxSpeed 5 and smoothTime 0.5, the gap
    // becomes -2.5 and the working target 2.5.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // True once the output has passed the real target, which is why it was saved before the limit;
    // the value then lands there with zero velocity.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        velocity = (output - originalTo) / std::max(deltaTime, 1e-6f);
    }
    return output;
}
bool Approximately(float a, float b) {
    // The tolerance is relative, about 0.001 at 1000; the tiny floor lets two zeros compare equal
    // under the strict <.
    return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 1e-45f * 8);
}

}  // namespace math
}  // namespace engine
