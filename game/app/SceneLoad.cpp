/*
 * Starts an asynchronous scene load and follows it with a coroutine that copies the progress to a
 * slider once a frame.
 */
#include "game/app/SceneLoad.h"

#include <algorithm>
#include <memory>

#include "engine/Engine.h"

using namespace engine;

namespace {

[[noreturn]] void Unassigned(const char* field) {
    throw EngineException(std::string("The variable ") + field + " of SceneLoad has not been assigned.");
}

}  // namespace

// A progress of 0.45 gives 0.5, and 0.9 or more gives 1, so the bar can be full before isDone.
float SceneLoad::SliderValue(float progress) { return std::clamp(progress / 0.9f, 0.0f, 1.0f); }

void SceneLoad::Load(std::int32_t SceneIndex) {
    Time::timeScale = 1;  // a load started from the pause panel resumes time
    std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync(SceneIndex);
    if (!LoadingMenu) Unassigned("LoadingMenu");
    LoadingMenu->SetActive(true);
    if (!_slider) Unassigned("_slider");
    StartCoroutine([](SceneLoad* self, std::shared_ptr<AsyncOperation> load) -> Routine {
        while (true) {
            // Fetched anew each frame, since the slider may go away during the load.
            Slider* slider = self->_slider.get();
            if (!slider) Unassigned("_slider");
            const float value = SliderValue(load->progress);
            slider->SetValue(value);
            Debug::Log(fmt::Float(value));
            // Tested after the update, so the last value is still shown and logged.
            if (load->isDone) break;
            co_await NextFrame{};
        }
    }(this, op));
}
