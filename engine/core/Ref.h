#pragma once
// Weak handle to an engine object: reads as none once the target is destroyed,
// the way a destroyed engine object compares equal to none.

#include <cstddef>
#include <memory>
#include <type_traits>

#include "engine/core/Object.h"

namespace engine {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    Ref(const Ref&) = default;
    Ref& operator=(const Ref&) = default;
    // A handle moved from names nothing (its target and token go together).
    Ref(Ref&& o) noexcept : ptr_(o.ptr_), token_(std::move(o.token_)) { o.ptr_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept {
        ptr_ = o.ptr_;
        token_ = std::move(o.token_);
        if (&o != this) o.ptr_ = nullptr;
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) { reset(o.get()); }

    Ref& operator=(T* p) { reset(p); return *this; }
    Ref& operator=(std::nullptr_t) { reset(nullptr); return *this; }

    void reset(T* p) {
        if (p && static_cast<const Object*>(p)->alive()) {
            ptr_ = p;
            token_ = static_cast<const Object*>(p)->aliveToken();
        } else {
            ptr_ = nullptr;
            token_.reset();
        }
    }

    // The target, or nullptr when none or destroyed (a handle that names a
    // target always holds its token).
    T* get() const { return (ptr_ && *token_) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }

    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
    // An exact match for a plain pointer, so that `ref == ptr` is not ambiguous
    // with the built-in comparison through the conversion to T*.
    friend bool operator==(const Ref& a, T* b) { return a.get() == b; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<bool> token_;  // held whenever ptr_ is set
};

// True when the handle is none or its target was destroyed; reads only the
// handle's own token, so it is safe however long ago the handle was set.
// Chosen over IsNone(const Object*) for every Ref (an exact match beats the conversion).
template <class T>
bool IsNone(const Ref<T>& r) {
    return r.get() == nullptr;
}

}  // namespace engine
