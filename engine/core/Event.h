#pragma once
// Events with listeners that can be removed again: by the token AddListener
// returns, or, for listeners bound to an object's member, by that object and member.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

template <class... Args>
class Event {
public:
    using Token = std::uint64_t;

    Token AddListener(std::function<void(Args...)> fn) { return Add(std::move(fn), nullptr, {}); }
    // A member of an object; removable with RemoveListener(obj, member). A
    // listener whose engine object has been destroyed is skipped, never called.
    template <class T>
    Token AddListener(T* obj, void (T::*member)(Args...)) {
        if constexpr (std::is_base_of_v<Object, T>) {
            std::shared_ptr<AliveMask> alive =
                obj ? static_cast<const Object*>(obj)->aliveToken() : std::make_shared<AliveMask>(0);
            return Add(
                [obj, member, alive](Args... a) {
                    if (*alive) (obj->*member)(a...);
                },
                obj, Key(member));
        } else {
            return Add(
                [obj, member](Args... a) {
                    if (obj) (obj->*member)(a...);
                },
                obj, Key(member));
        }
    }
    void RemoveListener(Token t) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
            if (it->token == t) { listeners_.erase(it); return; }
    }
    // Removes every listener bound to this object's member (added once or more).
    template <class T>
    void RemoveListener(T* obj, void (T::*member)(Args...)) {
        const auto k = Key(member);
        const void* owner = obj;
        std::erase_if(listeners_, [&](const Listener& l) { return l.owner == owner && l.member == k; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }

    // Calls every listener in the order added; a listener added or removed
    // during the call takes effect from the next call.
    void Invoke(Args... args) const {
        auto copy = listeners_;
        for (auto& l : copy) l.fn(args...);
    }

private:
    using MemberKey = std::vector<unsigned char>;
    template <class M>
    static MemberKey Key(M m) {
        MemberKey k(sizeof m);
        std::memcpy(k.data(), &m, sizeof m);
        return k;
    }
    Token Add(std::function<void(Args...)> fn, const void* owner, MemberKey member) {
        listeners_.push_back({++next_, std::move(fn), owner, std::move(member)});
        return next_;
    }
    struct Listener {
        Token token;
        std::function<void(Args...)> fn;
        const void* owner;
        MemberKey member;
    };
    std::vector<Listener> listeners_;
    Token next_ = 0;
};

}  // namespace engine
