/*
 * Turns the local polyline into rows of wall boxes. BuildBoundary takes the points to world space,
 * drops those too close together, offsets each remaining one to both sides, and hands neighbouring
 * offset points to CreateWall, so that adjoining boxes share a corner point. The old walls are
 * cleared before the points are checked, so a path that is too short builds nothing in their
 * place.
 */
#include "game/truck/RoadBoundaryPath.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Collider.h"

using namespace engine;

namespace {

Vector3 Normalise(const Vector3& v) {
    const float len = glm::length(v);
    return len > 0.00001f ? v / len : Vector3(0);
}

// A quarter turn in the ground plane: (0, 0, 1) gives (1, 0, 0).
Vector3 Side(const Vector3& d) { return Normalise({d.z, 0, -d.x}); }

}  // namespace

void RoadBoundaryPath::AddWorldPoint(const Vector3& worldPoint) {
    localPoints.push_back(transform()->InverseTransformPoint(worldPoint));
}

void RoadBoundaryPath::UndoLastPoint() {
    if (!localPoints.empty()) localPoints.pop_back();
}

void RoadBoundaryPath::ClearPath() {
    localPoints.clear();
    ClearGeneratedWalls();
}

Vector3 RoadBoundaryPath::FlatDirection(const Vector3& a, const Vector3& b) {
    const Vector3 d(b.x - a.x, 0, b.z - a.z);
    // Points within 0.01 of each other in plan give no reliable direction, so +z stands in for it.
    if (d.x * d.x + d.z * d.z <= 0.0001f) return {0, 0, 1};
    return Normalise(d);
}

void RoadBoundaryPath::ClearGeneratedWalls() {
    for (Transform* child : transform()->children()) {
        if (child->gameObject()->name() != GeneratedHolderName) continue;
        // A headless game is always playing: the holder goes at the end of the frame.
        Destroy(child->gameObject());
        return;
    }
}

void RoadBoundaryPath::DestroyObjectSafe(Object* obj) {
    if (obj) Destroy(obj);
}

void RoadBoundaryPath::BuildBoundary() {
    ClearGeneratedWalls();
    if (localPoints.size() < 2) {
        Debug::LogWarning("RoadBoundaryPath: Draw at least two points first.", this);
        return;
    }
    std::vector<Vector3> w;
    w.reserve(localPoints.size());
    for (const Vector3& p : localPoints) w.push_back(transform()->TransformPoint(p));
    // Runs from the end so that an erase does not shift the points still to be visited. A point
    // under 0.05 from its predecessor in plan goes: with x at 0, 0.03 and 0.06, the last is
    // dropped and then the middle one, leaving a single point.
    for (std::size_t i = w.size() - 1; i >= 1; --i) {
        const float dx = w[i].x - w[i - 1].x, dz = w[i].z - w[i - 1].z;
        if (dx * dx + dz * dz < 0.0025f) w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (w.size() < 2) {
        Debug::LogWarning("RoadBoundaryPath: Add points farther apart.", this);
        return;
    }
    GameObject* holderObject = GameObject::Create(GeneratedHolderName);
    Transform* holder = holderObject->transform();
    holder->SetPositionAndRotation({0, 0, 0}, math::identity());
    // The floor keeps the two rows apart even when the width is zero or negative.
    const float half = std::max(allowedRoadWidth * 0.5f, 0.25f);
    const std::size_t n = w.size();
    std::vector<Vector3> left(n), right(n);
    for (std::size_t i = 0; i < n; ++i) {
        Vector3 s;
        float f = 1;
        if (i == 0) {
            s = Side(FlatDirection(w[0], w[1]));
        } else if (i == n - 1) {
            s = Side(FlatDirection(w[n - 2], w[n - 1]));
        } else {
            const Vector3 sIn = Side(FlatDirection(w[i - 1], w[i]));
            const Vector3 sOut = Side(FlatDirection(w[i], w[i + 1]));
            const Vector3 m = sIn + sOut;
            // At a hairpin the two side vectors nearly cancel and leave no usable bisector, so the
            // outgoing side is taken.
            if (glm::dot(m, m) < 0.001f) {
                s = sOut;
            } else {
                s = Normalise(m);
                const float a = std::fabs(glm::dot(sOut, s));
                // A corner point must lie further out than the half width for the walls to keep
                // their distance. At a right-angle turn a is 0.707, so f is 1.41 and a half width
                // of 4 becomes 5.66. The cap of 4 stops sharp corners from shooting far out.
                f = std::min(a > 0.25f ? 1.0f / a : 4.0f, 4.0f);
            }
        }
        left[i] = w[i] + s * (half * f);
        right[i] = w[i] - s * (half * f);
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        CreateWall(holder, "LeftWall_" + std::to_string(i), left[i], left[i + 1]);
        CreateWall(holder, "RightWall_" + std::to_string(i), right[i], right[i + 1]);
    }
    // Parented only after the walls are placed, with the world pose kept, so this object's own
    // position and rotation do not shift them.
    holder->SetParent(transform(), true);
    Debug::Log("RoadBoundaryPath: Connected vertical boundary walls rebuilt.", this);
}

void RoadBoundaryPath::CreateWall(Transform* holder, const std::string& wallName, const Vector3& a, const Vector3& b) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    // Offset points that nearly coincide get no wall, which also keeps the divisions by len below
    // away from zero.
    if (len < 0.05f) return;
    GameObject* wall = GameObject::Create(wallName);
    wall->transform()->SetParent(holder, true);
    // Raising the centre by half the wall height puts the foot of the wall at the path's height.
    const Vector3 mid = (a + b) * 0.5f + Vector3(0, wallHeight * 0.5f, 0);
    wall->transform()->SetPositionAndRotation(mid, math::LookRotation({dx / len, 0, dz / len}, {0, 1, 0}));
    auto* box = wall->AddComponent<BoxCollider>();
    // The added length, 0.45 with the default thickness, makes neighbouring boxes overlap at the
    // corner they share.
    box->SetSize({std::max(wallThickness, 0.05f), std::max(wallHeight, 0.1f), len + std::max(wallThickness * 1.5f, 0.1f)});
}
