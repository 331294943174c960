#pragma once
// An asynchronous scene load by build index, with its loading panel and a
// progress slider that is updated and logged every frame until the load is done.

#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Slider.h"

class SceneLoad : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> LoadingMenu;  // the loading panel
    engine::Ref<engine::Slider> _slider;          // progress, 0..1

    // Time scale 1, the load begun, the loading panel shown, the progress followed.
    void Load(std::int32_t SceneIndex);
    // The slider's value for a load's progress: progress / 0.9, clamped to 0..1.
    static float SliderValue(float progress);
};
