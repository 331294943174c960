#pragma once
// Components: the parts a game object is made of.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
public:
    // Components come from pools, one per size, so that the components a frame
    // walks lie close together in memory instead of among everything else.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept {
        ::operator delete(p, size, align);
    }

    GameObject* gameObject() const { return go_; }
    inline Transform* transform() const;  // in GameObject.h, beside the object it reads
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
    // True once Destroy has been asked for the component (or it is being destroyed).
    bool markedForDestroy() const { return markedForDestroy_; }

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class World;
    GameObject* go_ = nullptr;
    bool markedForDestroy_ = false;
    bool worldEnabled_ = false;
    bool buried_ = false;    // OnDestroy delivered
    bool released_ = false;  // OnWorldDestroy delivered
    std::uint32_t typeList_ = UINT32_MAX;  // the world's list of this class, and the place in it
    std::uint32_t typeSlot_ = 0;
};

}  // namespace engine
