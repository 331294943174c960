#pragma once
// Rigid bodies: the engine simulates an object that carries one; the colliders
// on the object and its children (up to a nested body) make up its shape.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace engine {

namespace physics_detail {
struct BodyRecord;
class PhysicsWorld;
}  // namespace physics_detail

// Freeze flags (bit values as the editor stores them).
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
inline RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
inline bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints f) {
    return (static_cast<int>(set) & static_cast<int>(f)) == static_cast<int>(f);
}

// Settings kept for the game to read back; the headless engine steps without presentation.
enum class RigidbodyInterpolation { None, Interpolate, Extrapolate };
enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float m);
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    // A kinematic body follows its pose (set by hand or MovePosition) and is not moved by forces.
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool on);
    // Off: the body neither collides nor is found by rays; it keeps its motion.
    bool detectCollisions() const { return detectCollisions_; }
    void SetDetectCollisions(bool on);
    RigidbodyConstraints constraints() const { return constraints_; }
    void SetConstraints(RigidbodyConstraints c);
    RigidbodyInterpolation interpolation() const { return interpolation_; }
    void SetInterpolation(RigidbodyInterpolation i) { interpolation_ = i; }
    CollisionDetectionMode collisionDetectionMode() const { return detectionMode_; }
    void SetCollisionDetectionMode(CollisionDetectionMode m);
    int solverIterations() const { return solverIterations_; }
    void SetSolverIterations(int n);
    int solverVelocityIterations() const { return solverVelocityIterations_; }
    void SetSolverVelocityIterations(int n) { solverVelocityIterations_ = n < 1 ? 1 : n; }
    float maxAngularVelocity() const { return maxAngularVelocity_; }  // rad/s
    void SetMaxAngularVelocity(float w);

    // Velocities in world space, m/s and rad/s.
    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    // The body's pose; setting it moves the body (and its transform) at once.
    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    // Kinematic bodies: move to the pose during the next step (dynamic ones are teleported).
    void MovePosition(const Vector3& p);
    void MoveRotation(const Quaternion& q);

    void AddForce(const Vector3& f, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& t, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& f, const Vector3& worldPoint, ForceMode mode = ForceMode::Force);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    // Centre of mass in the body's local frame; automatic (from the colliders) until set.
    Vector3 centerOfMass() const;
    void SetCenterOfMass(const Vector3& local);
    void ResetCenterOfMass();
    Vector3 worldCenterOfMass() const;

    // Engine hooks.
    void OnWorldEnable() override;
    void OnWorldDisable() override;
    void OnWorldDestroy() override;

private:
    friend class physics_detail::PhysicsWorld;
    void Changed();  // settings changed: the simulation picks them up

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool detectCollisions_ = true;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
    CollisionDetectionMode detectionMode_ = CollisionDetectionMode::Discrete;
    int solverIterations_ = 6;
    int solverVelocityIterations_ = 1;
    float maxAngularVelocity_ = 7.0f;
    bool comSet_ = false;
    Vector3 com_{0, 0, 0};
    // Motion kept while the body is outside the simulation.
    Vector3 velocity_{0, 0, 0};
    Vector3 angularVelocity_{0, 0, 0};
    Vector3 force_{0, 0, 0};   // accumulated for the next step (world)
    Vector3 torque_{0, 0, 0};
    bool hasMove_ = false;
    // Counts the moves given to any body (MovePosition, MoveRotation): the
    // simulation knows that no body at rest was given one while it holds.
    static inline std::uint64_t movesGiven_ = 0;
    Vector3 movePos_{0, 0, 0};
    Quaternion moveRot_{1, 0, 0, 0};
    physics_detail::BodyRecord* rec_ = nullptr;
};

}  // namespace engine
