// The driving scene's road surface under the first delivery's route, and its
// interface utilities: pause with its panel, settings, the loading panel of
// the way back to the first scene, the frame-rate overlay and the screenshot key.

#include <memory>

#include "content/driving/Driving.h"
#include "content/start/Start.h"
#include "content/ui/Widgets.h"
#include "engine/Engine.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/app/SceneLoad.h"

namespace content::driving {

using namespace engine;

namespace {

// The road from the depot north past the first destination: asphalt with a
// dashed centre line, drawn on the ground (no collider: the ground carries the trucks).
void BuildRoad() {
    auto asphalt = std::make_shared<Material>("Asphalt");
    asphalt->color = Color(0.24f, 0.25f, 0.27f, 1);
    auto paint = std::make_shared<Material>("RoadPaint");
    paint->color = Color(0.95f, 0.93f, 0.85f, 1);
    GameObject* road = GameObject::Create("Road");
    GameObject* surface = GameObject::Create("RoadSurface", road->transform());
    surface->transform()->SetLocalPosition({0, 0.01f, 110});
    surface->transform()->SetLocalScale({12, 0.02f, 320});
    surface->AddComponent<MeshRenderer>()->SetSharedMaterial(asphalt);
    for (int i = 0; i < 40; ++i) {
        GameObject* dash = GameObject::Create("RoadLine", road->transform());
        dash->transform()->SetLocalPosition({0, 0.03f, -45.0f + static_cast<float>(i) * 8.0f});
        dash->transform()->SetLocalScale({0.25f, 0.02f, 4});
        dash->AddComponent<MeshRenderer>()->SetSharedMaterial(paint);
    }
}

}  // namespace

void BuildInterface() {
    BuildRoad();
    BuildControls();
}

void BuildControls() {
    GameObject* canvas = GameObject::Create("DrivingCanvas");
    SceneLoad* loader = ui::AddSceneLoad(canvas->transform());
    ui::AddPause(canvas->transform(), Rect{40, 130, 220, 62}, loader, start::kSceneName);
    ui::AddSettings(canvas->transform(), Rect{280, 130, 220, 62});
    ui::AddOverlayAndScreenshotKey();
    loader->LoadingMenu->transform()->SetAsLastSibling();  // it covers the whole screen while a load runs
}

}  // namespace content::driving
