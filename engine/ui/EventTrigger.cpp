/*
 * Dispatches a pointer press or release by climbing from the target through its parents until an
 * object has an enabled handler. Both entry points share one template and differ only in the
 * handler interface looked for and the method called on it. The object that takes the event is
 * written to the event data before its handlers run.
 */
#include "engine/ui/EventTrigger.h"

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace engine {
namespace {

template <class Handler, class Call>
GameObject* Send(GameObject* target, PointerEventData& e, Call call) {
    for (GameObject* go = target; go;) {
        // An inactive object ends the climb, so its parents are not asked.
        if (!go->activeInHierarchy()) return nullptr;
        // Handlers are gathered first, so that a handler changing the object cannot upset the walk.
        std::vector<Ref<Behaviour>> handlers;
        for (const auto& c : go->components())
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->enabled() && dynamic_cast<Handler*>(b))
                handlers.emplace_back(b);
        if (!handlers.empty()) {
            e.pointerPress = go;
            // Each handler is tested again here, since an earlier one may have disabled it.
            for (auto& h : handlers)
                if (Behaviour* b = h.get(); b && b->enabled()) call(*dynamic_cast<Handler*>(b), e);
            return go;
        }
        Transform* parent = go->transform()->parent();
        go = parent ? parent->gameObject() : nullptr;
    }
    return nullptr;
}

}  // namespace

namespace pointer {
GameObject* Down(GameObject* target, PointerEventData& e) {
    return Send<IPointerDownHandler>(target, e, [](IPointerDownHandler& h, PointerEventData& d) { h.OnPointerDown(d); });
}
GameObject* Up(GameObject* target, PointerEventData& e) {
    return Send<IPointerUpHandler>(target, e, [](IPointerUpHandler& h, PointerEventData& d) { h.OnPointerUp(d); });
}
}  // namespace pointer

}  // namespace engine
