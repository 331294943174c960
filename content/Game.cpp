/*
 * Tells the engine what the game consists of before a scene is loaded: its tags, its scenes as
 * name and build function, the start hook and the capture colours. It also passes on the coin
 * balance, which the garage code keeps.
 */
#include "content/Game.h"

#include "content/driving/Driving.h"
#include "content/garage/Garage.h"
#include "content/multiplayer/Multiplayer.h"
#include "content/start/Start.h"
#include "engine/Engine.h"
#include "engine/capture/CaptureStyle.h"
#include "game/app/FirstScene.h"
#include "game/garage/GarageManager.h"
#include "game/truck/Rovan_FuelStation.h"

namespace content {

using namespace engine;

namespace {

// The stations a driver stops at (repair and fuel) stand out from the other
// trigger zones in the screen capture, in orange.
void RegisterLooks() {
    const CaptureLook station{Color(0.90f, 0.48f, 0.14f, 0.55f)};
    CaptureStyle::Set("repair station", CaptureStyle::Tagged("RepairStation"), station);
    CaptureStyle::Set("fuel station", CaptureStyle::With<Rovan_FuelStation>(), station);
}

}  // namespace

void RegisterGame() {
    for (const char* t : {"CarPlayer", "TruckPlayer", "Mabda", "EndMove", "StartMove", "morvik", "MiniMapCamera",
                          "IaCar", "RepairStation", "MyLight"})
        Tags::Define(t);
    // The order sets the build indexes: start is 0, the scene that play loads first, then garage
    // 1, driving 2 and multiplayer 3. Moving a line changes which scene an index opens.
    SceneManager::RegisterScene(start::kSceneName, start::BuildScene);
    SceneManager::RegisterScene(garage::kSceneName, garage::BuildScene);
    SceneManager::RegisterScene(driving::kSceneName, driving::BuildScene);
    SceneManager::RegisterScene(multiplayer::kSceneName, multiplayer::BuildScene);
    FirstScene::InstallStartHook();
    RegisterLooks();
}

int CoinBalance() { return GarageManager::FakeGold(); }

}  // namespace content
