#include "content/driving/Driving.h"

#include <memory>

#include "content/Game.h"
#include "content/trucks/Catalogue.h"
#include "content/ui/Widgets.h"
#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/Rovan_Camera.h"
#include "engine/vehicle/Rovan_SceneManager.h"
#include "game/garage/GameManager.h"
#include "game/garage/GameStart.h"
#include "game/garage/GamesData.h"
#include "game/garage/vehicleList.h"

namespace content::driving {

using namespace engine;

void BuildWorld() {
    auto* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({50, -30, 0});
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->intensity = 1.1f;
    light->color = Color(1, 0.97f, 0.9f, 1);

    // Flat ground: the top face lies at y = 0.
    auto* ground = GameObject::Create("Ground");
    auto* groundBox = ground->AddComponent<BoxCollider>();
    groundBox->SetSize({4000, 2, 4000});
    groundBox->SetCenter({0, -1, 0});

    // Where a truck stands when no pose is saved, facing north along the depot road.
    auto* start = GameObject::Create("StartPosition");
    start->transform()->SetPositionAndRotation({0, 0.05f, 0}, math::identity());

    // The vehicle package's scene manager learns the spawned truck from the GameManager.
    GameObject::Create("RovanSceneManager")->AddComponent<Rovan_SceneManager>();

    // Interface: the coin label and the reset button.
    auto* canvas = GameObject::Create("Canvas");
    Text* coins = ui::Label("CoinText", canvas->transform(), "", ui::TextStyle{28, Color(1, 0.84f, 0.2f, 1)});
    Button* reset =
        ui::MakeButton("ResetButton", canvas->transform(), "بازنشانی کامیون", ui::CaptionAt::Self, ui::White(26));

    // The first-run coins, paid once per installation.
    auto data = std::make_shared<GamesData>();
    data->baseGold = kStartingCoins;
    GameObject::Create("GameStart")->AddComponent<GameStart>()->gameData = data;

    // The truck manager with the catalogue; its creation spawns the player's truck.
    auto* managerObject = GameObject::Create("GameManager");
    auto* catalogue = managerObject->AddComponent<vehicleList>();
    trucks::FillCatalogue(*catalogue);
    auto* manager = managerObject->AddComponent<GameManager>();
    manager->list = catalogue;
    manager->StartPosition = start;
    manager->Currency = coins;
    manager->Ground = groundBox;
    manager->bodyColours = trucks::BodyColours();
    manager->glassColours = trucks::GlassColours();
    reset->onClick.AddListener(manager, &GameManager::resetpos);

    // The chase camera behind the player's truck.
    auto* cameraObject = GameObject::Create("RovanCamera=0");
    cameraObject->SetTag("MainCamera");
    cameraObject->transform()->SetPosition({0, 3, -8});
    cameraObject->AddComponent<Camera>()->fieldOfView = 60;
    auto* chase = cameraObject->AddComponent<Rovan_Camera>();
    chase->TPSDistance = 9.0f;
    chase->TPSHeight = 3.2f;
}

}  // namespace content::driving
