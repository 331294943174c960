#pragma once
// Components: the parts a game object is made of.

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
public:
    GameObject* gameObject() const { return go_; }
    Transform* transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& t) const;

    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Engine hooks for engine-owned components (bodies, colliders): called when
    // the component joins, is enabled or disabled in the running world, and
    // when it is about to be freed.
    virtual void OnWorldEnable() {}
    virtual void OnWorldDisable() {}
    virtual void OnWorldDestroy() {}

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class World;
    GameObject* go_ = nullptr;
    bool markedForDestroy_ = false;
    bool worldEnabled_ = false;
};

}  // namespace engine
