#pragma once
// Rotations compared the way the Euler tests compare them.

#include <algorithm>

#include "engine/math/Math.h"

namespace math_test {

// How far apart two rotations turn the axes, in degrees (finer than an angle
// through the quaternions' dot product near identity).
inline float Apart(const engine::Quaternion& a, const engine::Quaternion& b) {
    float worst = 0;
    for (const engine::Vector3& v : {engine::math::right(), engine::math::up(), engine::math::forward()})
        worst = std::max(worst, glm::length(a * v - b * v) * engine::math::Rad2Deg);
    return worst;
}

}  // namespace math_test
