/*
 * Declares the game's tags and scenes to the engine, installs the first scene's start hook, and
 * reads the coin balance from the garage manager. The scenes are registered as builder functions,
 * not built here.
 */
#include "content/Game.h"

#include "content/driving/Driving.h"
#include "content/garage/Garage.h"
#include "content/multiplayer/Multiplayer.h"
#include "content/start/Start.h"
#include "engine/Engine.h"
#include "game/app/FirstScene.h"
#include "game/garage/GarageManager.h"

namespace content {

using namespace engine;

void RegisterGame() {
    for (const char* t : {"CarPlayer", "TruckPlayer", "Mabda", "EndMove", "StartMove", "morvik", "MiniMapCamera",
                          "IaCar", "RepairStation", "MyLight"})
        Tags::Define(t);
    // The order matters: the start scene has to stay first to get build index 0.
    SceneManager::RegisterScene(start::kSceneName, start::BuildScene);
    SceneManager::RegisterScene(garage::kSceneName, garage::BuildScene);
    SceneManager::RegisterScene(driving::kSceneName, driving::BuildScene);
    SceneManager::RegisterScene(multiplayer::kSceneName, multiplayer::BuildScene);
    FirstScene::InstallStartHook();
}

int CoinBalance() { return GarageManager::FakeGold(); }

}  // namespace content
