#pragma once
// Weak handle to an engine object: reads as none once the target is destroyed,
// the way a destroyed engine object compares equal to none.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/Object.h"

namespace engine {

namespace ref_detail {
// The token of a handle that names nothing: it reads "destroyed", so that
// every handle holds a token to read. Never written.
inline constexpr AliveMask kNoTarget = 0;
// A token that points at kNoTarget and owns nothing: copying it counts no uses.
inline std::shared_ptr<const AliveMask> NoToken() noexcept {
    return {std::shared_ptr<const AliveMask>(), &kNoTarget};
}
}  // namespace ref_detail

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    Ref(const Ref&) = default;
    Ref& operator=(const Ref&) = default;
    // A handle moved from names nothing (its target and token go together).
    Ref(Ref&& o) noexcept : ptr_(o.ptr_), token_(std::exchange(o.token_, ref_detail::NoToken())) { o.ptr_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept {
        if (&o == this) return *this;
        ptr_ = o.ptr_;
        token_ = std::exchange(o.token_, ref_detail::NoToken());
        o.ptr_ = nullptr;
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
            token_ = ref_detail::NoToken();
        }
    }

    // The target, or nullptr when none or destroyed: the pointer masked by the
    // token, which is the target's while the handle names one and else one
    // that reads destroyed (all bits clear), so a read makes no test.
    T* get() const {
        return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(ptr_) & *token_.get());
    }
    // Whether this names `live`, an object known to be alive: get() == live,
    // without reading the target's token unless the pointers are the same
    // (a frame asking many handles whether one names a given object).
    bool Names(const T* live) const { return ptr_ == live && get() == live; }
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
    std::shared_ptr<const AliveMask> token_ = ref_detail::NoToken();  // the target's while ptr_ is set
};

// True when the handle is none or its target was destroyed; reads only the
// handle's own token, so it is safe however long ago the handle was set.
// Chosen over IsNone(const Object*) for every Ref (an exact match beats the conversion).
template <class T>
bool IsNone(const Ref<T>& r) {
    return r.get() == nullptr;
}

}  // namespace engine
