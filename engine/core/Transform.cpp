#include "engine/core/Transform.h"

#include <algorithm>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

namespace {
std::uint64_t g_watchedTouches = 0;  // main thread only, as every pose change
int g_uncounted = 0;

// A transform's matrices are affine (their last row is 0 0 0 1), so products
// with them leave out the terms that row makes: the same sums, in the same
// order, as the full products, less a multiplication by one or an added zero.
// A point (w of one) through an affine matrix.
Vector3 AffinePoint(const Matrix4x4& m, const Vector3& p) {
    return Vector3((m[0] * p.x + m[1] * p.y) + (m[2] * p.z + m[3]));
}
// A direction (w of zero) through an affine matrix.
Vector3 AffineVector(const Matrix4x4& m, const Vector3& v) {
    return Vector3((m[0] * v.x + m[1] * v.y) + m[2] * v.z);
}
// The product of two affine matrices.
Matrix4x4 AffineProduct(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int i = 0; i < 3; ++i) r[i] = a[0] * b[i].x + a[1] * b[i].y + a[2] * b[i].z;
    r[3] = a[0] * b[3].x + a[1] * b[3].y + a[2] * b[3].z + a[3];
    return r;
}
}  // namespace

std::uint64_t Transform::WatchedTouches() { return g_watchedTouches; }
Transform::UncountedTouches::UncountedTouches() { ++g_uncounted; }
Transform::UncountedTouches::~UncountedTouches() { --g_uncounted; }

// A pose change bumps the pose version of this transform and of every one
// below it, each counted as a watched touch when watched.
void Transform::Touch() {
    const bool counted = g_uncounted == 0;
    ++poseVersion_;
    if (watchers_ && counted) ++g_watchedTouches;
    if (children_.empty()) return;
    if (below_.version != hierarchyChanges_) ListBelow();
    if (counted) g_watchedTouches += BumpBelow<true>();
    else BumpBelow<false>();
}

// Four at a time: a truck's hierarchy holds a hundred transforms, and the
// walk is mostly the loop's own count and test. Returns the watched ones
// among them when they are to be counted.
template <bool kCounted>
std::uint64_t Transform::BumpBelow() const {
    std::uint64_t watched = 0;
    auto bump = [&](Transform* x) {
        ++x->poseVersion_;
        if constexpr (kCounted) watched += x->watchers_ != 0;
    };
    Transform* const* t = below_.items.data();
    Transform* const* const end = t + below_.items.size();
    for (; end - t >= 4; t += 4) {
        bump(t[0]);
        bump(t[1]);
        bump(t[2]);
        bump(t[3]);
    }
    for (; t != end; ++t) bump(*t);
    return watched;
}

void Transform::ListBelow() const {
    below_.items.clear();
    // Parents before children: each child, then what is below it, in the
    // children's order (a stack takes them last first).
    std::vector<Transform*> stack(children_.rbegin(), children_.rend());
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        below_.items.push_back(t);
        stack.insert(stack.end(), t->children_.rbegin(), t->children_.rend());
    }
    below_.version = hierarchyChanges_;
}

void Transform::SetLocalPosition(const Vector3& p) { localPosition_ = p; Touch(); }
void Transform::SetLocalRotation(const Quaternion& q) { localRotation_ = glm::normalize(q); Touch(); }
void Transform::SetLocalScale(const Vector3& s) { localScale_ = s; Touch(); }

// Every change of this pose or of an ancestor's bumps the pose version
// (Touch), so a world pose made at the current version is still exact; it is
// made from the parent's the same way the chain would make it on every read.
const Transform::WorldPose& Transform::CurrentWorld() const {
    if (world_.version != poseVersion_) {
        // Translation x rotation x scale, made column by column: the rotation's
        // columns scaled, the position last.
        Matrix4x4 local = glm::mat4_cast(localRotation_);
        local[0] *= localScale_.x;
        local[1] *= localScale_.y;
        local[2] *= localScale_.z;
        local[3] = Vector4(localPosition_, 1.0f);
        if (parent_) {
            const WorldPose& p = parent_->CurrentWorld();
            world_.toWorld = AffineProduct(p.toWorld, local);
            world_.rotation = glm::normalize(p.rotation * localRotation_);
        } else {
            world_.toWorld = local;
            world_.rotation = localRotation_;
        }
        world_.inverseKnown = false;
        world_.version = poseVersion_;
    }
    return world_;
}

const Matrix4x4& Transform::ToLocal() const {
    const WorldPose& w = CurrentWorld();
    if (!w.inverseKnown) {
        // A chain of moves, turns and scales is affine: its inverse is the
        // inverse of the 3x3 part, with the translation taken back through it.
        world_.toLocal = glm::affineInverse(w.toWorld);
        world_.inverseKnown = true;
    }
    return world_.toLocal;
}

Matrix4x4 Transform::localToWorldMatrix() const { return CurrentWorld().toWorld; }
Matrix4x4 Transform::worldToLocalMatrix() const { return ToLocal(); }

Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    return AffinePoint(parent_->CurrentWorld().toWorld, localPosition_);
}
Quaternion Transform::rotation() const { return parent_ ? CurrentWorld().rotation : localRotation_; }
Vector3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::SetPosition(const Vector3& p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    Touch();
}
void Transform::SetRotation(const Quaternion& q) {
    // World rotation is parent times local, so the parent's inverse goes on the left: under a
    // parent turned 90 degrees, asking for 120 about the same axis stores 30.
    localRotation_ = glm::normalize(parent_ ? math::Inverse(parent_->rotation()) * q : q);
    Touch();
}
// One Touch for both values, so versions in the subtree rise once instead of twice.
void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    localRotation_ = glm::normalize(parent_ ? math::Inverse(parent_->rotation()) * q : q);
    Touch();
}

Vector3 Transform::TransformPoint(const Vector3& p) const { return AffinePoint(CurrentWorld().toWorld, p); }
Vector3 Transform::InverseTransformPoint(const Vector3& p) const { return AffinePoint(ToLocal(), p); }
Vector3 Transform::TransformVector(const Vector3& v) const { return AffineVector(CurrentWorld().toWorld, v); }
Vector3 Transform::InverseTransformVector(const Vector3& v) const { return AffineVector(ToLocal(), v); }

void Transform::Translate(const Vector3& d, bool worldSpace) {
    // A local step is rotated but not scaled, so its length is in world units.
    SetPosition(position() + (worldSpace ? d : TransformDirection(d)));
}
void Transform::Rotate(const Vector3& e, bool worldSpace) {
    const Quaternion r = math::Euler(e);
    // Multiplying on the left turns about the world's axes, on the right about the transform's
    // own.
    if (worldSpace) SetRotation(r * rotation());
    else SetLocalRotation(localRotation_ * r);
}
void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    const Vector3 d = target - position();
    // A target at this position gives no direction, so the rotation is left as it is.
    if (glm::length(d) > 1e-6f) SetRotation(math::LookRotation(d, worldUp));
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

void Transform::DetachFromParent() {
    if (parent_) {
        ++hierarchyChanges_;
        auto& v = parent_->children_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        parent_ = nullptr;
    }
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    if (p == parent_) return;
    if (p && p->IsChildOf(this)) {
        Debug::LogError("Cannot make an object the child of its own descendant", gameObject());
        return;
    }
    const Vector3 wp = position();
    const Quaternion wr = rotation();
    const Vector3 ws = lossyScale();
    World& w = World::Get();
    DetachFromParent();
    parent_ = p;
    ++hierarchyChanges_;
    if (p) p->children_.push_back(this);
    if (worldPositionStays) {
        if (p) {
            localPosition_ = p->InverseTransformPoint(wp);
            localRotation_ = glm::normalize(math::Inverse(p->rotation()) * wr);
            const Vector3 ps = p->lossyScale();
            localScale_ = Vector3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    Touch();
    w.OnParentChanged(gameObject());
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    if (!parent_) {
        // Roots have no parent list to search, so their order is that of the scene's root list; 0
        // also stands for not found there.
        auto roots = gameObject()->scene().GetRootGameObjects();
        for (std::size_t i = 0; i < roots.size(); ++i)
            if (roots[i] == gameObject()) return static_cast<int>(i);
        return 0;
    }
    const auto& v = parent_->children_;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    ++hierarchyChanges_;
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    index = std::clamp(index, 0, static_cast<int>(v.size()));
    v.insert(v.begin() + index, this);
}
void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

bool Transform::IsChildOf(const Transform* p) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == p) return true;
    return false;
}

Transform* Transform::Find(const std::string& path) const {
    const Transform* cur = this;
    std::size_t start = 0;
    while (cur) {
        const auto slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        // The first match at each level is final: if two children are named "a" and only the
        // second holds "b", "a/b" finds nothing.
        for (Transform* c : cur->children_)
            if (c->gameObject()->name() == part) { next = c; break; }
        cur = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::FindDeep(const std::string& n) {
    if (gameObject()->name() == n) return this;
    // Depth first: a match deep under the first child wins over a later direct child.
    for (Transform* c : children_)
        if (Transform* f = c->FindDeep(n)) return f;
    return nullptr;
}

}  // namespace engine
