#include "engine/core/Component.h"

#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {

namespace {
// Size classes of 16 bytes up to kMaxPooled; each class carves its own slabs,
// so objects of one size (typically one class) sit side by side. Freed blocks
// are reused first. Slabs live as long as the process.
constexpr std::size_t kGranule = 16;
constexpr std::size_t kMaxPooled = 1024;
constexpr std::size_t kClasses = kMaxPooled / kGranule;
constexpr std::size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};
struct Pools {
    std::mutex mu;
    FreeBlock* free[kClasses] = {};
    char* cursor[kClasses] = {};
    char* end[kClasses] = {};
    std::vector<std::unique_ptr<char[]>> slabs;
};
Pools& P() {
    static Pools* p = new Pools();  // never destroyed: components may be freed during exit
    return *p;
}
std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }
}  // namespace

// Under a sanitizer the pool is off (TOLLVANE_NO_COMPONENT_POOL): a freed
// component goes back to the allocator, which sees a later use of it.
#if defined(TOLLVANE_NO_COMPONENT_POOL)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

void* Component::operator new(std::size_t size) {
    if (!kPooled || size == 0 || size > kMaxPooled) return ::operator new(size);
    const std::size_t c = ClassOf(size);
    const std::size_t bytes = (c + 1) * kGranule;
    Pools& p = P();
    std::lock_guard lock(p.mu);
    if (FreeBlock* b = p.free[c]) {
        p.free[c] = b->next;
        return b;
    }
    if (p.cursor[c] == nullptr || p.cursor[c] + bytes > p.end[c]) {
        p.slabs.emplace_back(new char[kSlabBytes]);  // aligned for any fundamental type
        p.cursor[c] = p.slabs.back().get();
        p.end[c] = p.cursor[c] + kSlabBytes;
    }
    void* out = p.cursor[c];
    p.cursor[c] += bytes;
    return out;
}

void Component::operator delete(void* ptr, std::size_t size) noexcept {
    if (!ptr) return;
    if (!kPooled || size == 0 || size > kMaxPooled) {
        ::operator delete(ptr);
        return;
    }
    const std::size_t c = ClassOf(size);
    Pools& p = P();
    std::lock_guard lock(p.mu);
    auto* b = static_cast<FreeBlock*>(ptr);
    b->next = p.free[c];
    p.free[c] = b;
}

const std::string& Component::name() const { return go_->name(); }
const std::string& Component::tag() const { return go_->tag(); }
bool Component::CompareTag(const std::string& t) const { return go_->CompareTag(t); }

}  // namespace engine
