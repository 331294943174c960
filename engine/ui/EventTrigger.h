#pragma once
// Pointer presses on interface objects: handler interfaces that components
// implement, an event-list component for scene bindings, and the dispatch.

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/math/Math.h"

namespace engine {

class GameObject;

struct PointerEventData {
    Vector2 position{0, 0};  // screen pixels
    GameObject* pointerPress = nullptr;  // the object that took the press
};

// Components that answer a pointer going down or up on their object.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};

// Scene bindings of pointer presses: listeners of `onPointerDown` and `onPointerUp`.
class EventTrigger : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
public:
    Event<> onPointerDown;
    Event<> onPointerUp;
    void OnPointerDown(PointerEventData&) override { onPointerDown.Invoke(); }
    void OnPointerUp(PointerEventData&) override { onPointerUp.Invoke(); }
};

namespace pointer {
// Sends a press to the object, or to its nearest parent that answers presses:
// every enabled handler component of that object gets it, in component order.
// Returns the object that took it, or none when no object on the way answers.
GameObject* Down(GameObject* target, PointerEventData& e);
// The same for a release.
GameObject* Up(GameObject* target, PointerEventData& e);
}  // namespace pointer

}  // namespace engine
