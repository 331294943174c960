#pragma once
// Position, rotation and scale of a game object, and its place in the hierarchy.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace engine {

class Transform : public Component {
public:
    // Local pose, relative to the parent.
    const Vector3& localPosition() const { return localPosition_; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& s);
    Vector3 localEulerAngles() const { return math::EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(math::Euler(e)); }

    // World pose.
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    Vector3 eulerAngles() const { return math::EulerAngles(rotation()); }
    void SetEulerAngles(const Vector3& e) { SetRotation(math::Euler(e)); }

    Vector3 forward() const { return rotation() * math::forward(); }
    Vector3 right() const { return rotation() * math::right(); }
    Vector3 up() const { return rotation() * math::up(); }

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return math::Inverse(rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const;
    Vector3 InverseTransformVector(const Vector3& v) const;
    void Translate(const Vector3& d, bool worldSpace = false);
    void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);
    void LookAt(const Vector3& target, const Vector3& worldUp = math::up());

    // Hierarchy.
    Transform* parent() const { return parent_; }
    Transform* root();
    void SetParent(Transform* p, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    // Counts every change of any transform's parent or of the order of its
    // children: a search up or down the hierarchy that remembers it knows
    // whether the tree may have changed since.
    static std::uint64_t HierarchyChanges() { return hierarchyChanges_; }
    Transform* GetChild(int index) const;  // nullptr when out of range
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* p) const;  // true for itself too
    // Direct child by name, or a "a/b/c" path of children; inactive ones included.
    Transform* Find(const std::string& path) const;
    // Exact name anywhere below and including this transform, parents before children.
    Transform* FindDeep(const std::string& name);

    // Counts pose changes; bodies use it to notice that they were moved by hand.
    std::uint64_t poseVersion() const { return poseVersion_; }
    // Whoever keeps copies of many transforms' poses watches them, and one
    // count tells it whether any watched transform changed pose since it last
    // looked. Watching changes nothing about the transform (main thread only).
    void Watch() const { ++watchers_; }
    void Unwatch() const {
        if (watchers_ > 0) --watchers_;
    }
    static std::uint64_t WatchedTouches();
    // While one lives, pose changes are not counted as watched touches: for a
    // watcher's own writes, whose copies it brings up to date itself.
    class UncountedTouches {
    public:
        UncountedTouches();
        ~UncountedTouches();
        UncountedTouches(const UncountedTouches&) = delete;
        UncountedTouches& operator=(const UncountedTouches&) = delete;
    };

private:
    friend class GameObject;
    friend class World;
    void Touch();
    void ListBelow() const;
    // Bumps the pose version of every transform below; with kCounted, returns
    // how many of them are watched.
    template <bool kCounted>
    std::uint64_t BumpBelow() const;
    void DetachFromParent();

    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    std::uint64_t poseVersion_ = 0;
    mutable std::uint32_t watchers_ = 0;

    // The world pose as last worked out, for the pose version it was worked
    // out at: the matrix chain and its inverse are not made again on every read.
    struct WorldPose {
        Matrix4x4 toWorld{1.0f};
        Matrix4x4 toLocal{1.0f};
        Quaternion rotation{1, 0, 0, 0};
        std::uint64_t version = UINT64_MAX;  // none yet
        bool inverseKnown = false;
    };
    const WorldPose& CurrentWorld() const;
    const Matrix4x4& ToLocal() const;
    mutable WorldPose world_;
    // Every transform below this one, parents before children, as the tree
    // stood at the count of hierarchy changes `version`: a touch walks this
    // list instead of the tree. A freed transform leaves its parent first
    // (a change), or goes with its whole tree.
    struct Below {
        std::vector<Transform*> items;
        std::uint64_t version = UINT64_MAX;  // none yet
    };
    mutable Below below_;
    static inline std::uint64_t hierarchyChanges_ = 0;  // main thread only, as every change of a parent
};

}  // namespace engine
