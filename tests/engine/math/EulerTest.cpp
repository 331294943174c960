// Euler angles in the engine's convention (degrees; z, then x, then y; read
// back in [0, 360)).

#include <gtest/gtest.h>

#include "engine/math/Math.h"
#include "tests/engine/math/Rotations.h"

using namespace engine;
using math_test::Apart;

namespace {

TEST(EulerConvention, ZThenXThenY) {
    // Each axis alone, left-handed: +90 about y turns forward to right.
    const float eps = 1e-5f;
    const Vector3 f = math::Euler(0, 90, 0) * math::forward();
    EXPECT_NEAR(f.x, 1, eps);
    EXPECT_NEAR(f.z, 0, eps);
    const Vector3 u = math::Euler(90, 0, 0) * math::forward();  // pitch down
    EXPECT_NEAR(u.y, -1, eps);
    // Applied z first, then x, then y.
    const Quaternion composed = math::AngleAxis(30, math::up()) * math::AngleAxis(20, math::right()) *
                                math::AngleAxis(10, math::forward());
    EXPECT_LT(Apart(math::Euler(20, 30, 10), composed), 1e-4f);
}

TEST(EulerAnglesOf, ArbitraryRotationsStayInRange) {
    // Rotations not made from Euler angles (look rotations, axis-angle) read back in range too.
    const Quaternion qs[] = {math::LookRotation({1, 1, 1}), math::LookRotation({0, -1, 0.0001f}),
                             math::AngleAxis(123, {1, 2, 3}), math::AngleAxis(-45, {0, 0, 1}),
                             Quaternion(-1, 0, 0, 0)};
    for (const Quaternion& q : qs) {
        const Vector3 e = math::EulerAngles(q);
        for (float a : {e.x, e.y, e.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
        EXPECT_LT(Apart(math::Euler(e), q), 1e-3f);
    }
}

}  // namespace
