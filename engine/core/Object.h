#pragma once
// Base of everything the engine names: game objects, components and assets.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// What an object's alive token holds: every bit set while the object lives,
// none once it is destroyed, so that a handle reads its target as its pointer
// masked by the token (Ref.h), without a test.
using AliveMask = std::uintptr_t;
inline constexpr AliveMask kAliveMask = ~AliveMask{0};

class Object {
public:
    Object();
    explicit Object(std::string name);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique per process, growing in creation order.
    std::int64_t GetInstanceID() const { return id_; }
    const std::string& name() const { return name_; }
    virtual void SetName(std::string n) {
        name_ = std::move(n);
        nameChanges_.fetch_add(1, std::memory_order_relaxed);
    }
    // Counts every name given to any object after it was made: a search by
    // name that remembers it (with Transform::HierarchyChanges() for a search
    // of a hierarchy) knows whether what it found still holds.
    static std::uint64_t NameChanges() { return nameChanges_.load(std::memory_order_relaxed); }

    // False once the object has been destroyed (the end of the frame of a
    // deferred Destroy, or at once for DestroyImmediate and freed assets).
    bool alive() const { return *alive_ != 0; }
    const std::shared_ptr<AliveMask>& aliveToken() const { return alive_; }

protected:
    void MarkDead() { *alive_ = 0; }
    friend class World;

private:
    std::int64_t id_;
    std::string name_;
    std::shared_ptr<AliveMask> alive_;
    static inline std::atomic<std::uint64_t> nameChanges_{0};
};

// True when `o` is none or destroyed: how the engine compares an object with none.
// Only for a pointer obtained within the same call: a raw pointer kept across a
// frame may point at a component that was freed, and reading it is undefined.
// Whatever is kept longer is a Ref<>, whose own IsNone (Ref.h) never touches the target.
inline bool IsNone(const Object* o) { return o == nullptr || !o->alive(); }

}  // namespace engine
