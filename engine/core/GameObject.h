#pragma once
// Game objects: named, tagged nodes of a scene that carry components.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

struct Scene;

class GameObject : public Object {
public:
    using Factory = std::function<GameObject*()>;

    // A new object in the scene being built (or the active scene), under `parent` when given.
    static GameObject* Create(std::string name, Transform* parent = nullptr);
    ~GameObject() override;

    Transform* transform() const { return transform_; }

    template <class T>
    T* AddComponent() {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>();
        T* p = owned.get();
        if constexpr (std::is_base_of_v<Behaviour, T>) PrepareBehaviour(*p, callbacks::Of<T>(), typeid(T));
        Attach(std::move(owned));
        return p;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* p = dynamic_cast<T*>(c.get())) return p;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
        return out;
    }
    // This object first, then its children depth first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* p = GetComponent<T>()) return p;
        for (Transform* c : transform_->children())
            if (auto* p = c->gameObject()->GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // This object first, then its parents.
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = transform_; t; t = t->parent())
            if (auto* p = t->gameObject()->GetComponent<T>()) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);
    // Counts every change of any object's activity in the hierarchy or of its
    // tag, and every behaviour woken. With Behaviour::EnabledChanges() and
    // Transform::HierarchyChanges() (and World::componentsAdded() for what it
    // holds on to), a check of whether a behaviour is active and enabled under
    // a root of some tag that remembers them knows whether its answer holds.
    static std::uint64_t StateChanges() { return stateChanges_; }

    static constexpr const char* kUntagged = "Untagged";  // every object's tag until it is given one
    const std::string& tag() const { return tag_; }
    void SetTag(const std::string& t);  // the tag must be defined
    bool CompareTag(const std::string& t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int l) { layer_ = l; }

    Scene scene() const;
    int sceneHandle() const { return sceneHandle_; }
    bool isTemplate() const { return sceneHandle_ == 0; }
    bool markedForDestroy() const { return markedForDestroy_; }

    // The factory this object's tree was built from, when it is a template root or a copy of one.
    const std::shared_ptr<Factory>& factory() const { return factory_; }

    // Active object by exact name in the loaded scenes, first created first.
    static GameObject* Find(const std::string& name);
    // Active objects with a tag (the tag must be defined), in creation order.
    static GameObject* FindWithTag(const std::string& tag);
    static GameObject* FindGameObjectWithTag(const std::string& tag) { return FindWithTag(tag); }
    static std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag);

private:
    friend class World;
    friend class Transform;
    explicit GameObject(std::string name);
    void PrepareBehaviour(Behaviour& b, std::uint32_t mask, const std::type_info& type);
    void Attach(std::unique_ptr<Component> c);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
        for (Transform* c : transform_->children()) c->gameObject()->CollectInChildren<T>(out, includeInactive);
    }

    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    std::string tag_ = kUntagged;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool markedForDestroy_ = false;
    int sceneHandle_ = 0;
    std::shared_ptr<Factory> factory_;
    static inline std::uint64_t stateChanges_ = 0;  // main thread only, as the changes it counts
};

inline Transform* Component::transform() const { return go_->transform(); }
template <class T> T* Component::GetComponent() const { return go_->GetComponent<T>(); }
template <class T> std::vector<T*> Component::GetComponents() const { return go_->GetComponents<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return go_->GetComponentInChildren<T>(inc); }
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
    return go_->GetComponentsInChildren<T>(inc);
}
template <class T> T* Component::GetComponentInParent() const { return go_->GetComponentInParent<T>(); }

}  // namespace engine
