#pragma once
// A hold-to-light button: the light of the tagged object is on while the
// pointer is down on the button.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/render/Light.h"
#include "engine/ui/EventTrigger.h"

class LightButton : public engine::Behaviour, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
public:
    std::string lightTag = "MyLight";
    engine::Ref<engine::Light> targetLight;  // found at start

    // Called at start: finds the tagged object's light and switches it off.
    void Start() override;
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
};
