/*
 * Forwards scene queries and load requests to the world and keeps no state of its own. A Scene's
 * methods pass its handle on, so each answer reflects the world at the time of the call. Loads
 * turn a name into a build index or check the given index first, so a bad one throws
 * EngineException before the world gets a request.
 */
#include "engine/core/Scene.h"

#include "engine/core/Tags.h"
#include "engine/core/World.h"

namespace engine {

std::string Scene::name() const { return World::Get().SceneName(handle); }
int Scene::buildIndex() const { return World::Get().SceneBuildIndex(handle); }
bool Scene::isLoaded() const { return World::Get().SceneLoaded(handle); }
bool Scene::IsValid() const { return handle != 0 && World::Get().SceneLoaded(handle); }
std::vector<GameObject*> Scene::GetRootGameObjects() const { return World::Get().SceneRoots(handle); }

int SceneManager::RegisterScene(const std::string& name, Builder build) {
    return World::Get().RegisterScene(name, std::move(build));
}
int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(World::Get().registeredSceneCount()); }
std::string SceneManager::NameOfBuildIndex(int index) {
    World& w = World::Get();
    // Out of range gives an empty string here, where the load calls throw.
    if (index < 0 || index >= static_cast<int>(w.registeredSceneCount())) return {};
    return w.RegisteredSceneName(index);
}

// A negative index from the world means the name is not registered.
static int IndexOf(const std::string& name) {
    const int i = World::Get().FindBuildIndex(name);
    if (i < 0)
        throw EngineException("Scene '" + name +
                              "' couldn't be loaded because it has not been added to the build settings");
    return i;
}
static void CheckIndex(int i) {
    // With three scenes registered, 0 to 2 pass, while -1 and 3 throw.
    if (i < 0 || i >= SceneManager::sceneCountInBuildSettings())
        throw EngineException("Cannot load scene: Invalid scene index " + std::to_string(i));
}

void SceneManager::LoadScene(const std::string& name) { World::Get().RequestLoad(IndexOf(name)); }
void SceneManager::LoadScene(int buildIndex) {
    CheckIndex(buildIndex);
    World::Get().RequestLoad(buildIndex);
}
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    CheckIndex(buildIndex);
    return World::Get().RequestLoadAsync(buildIndex);
}
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
    return World::Get().RequestLoadAsync(IndexOf(name));
}
void SceneManager::LoadSceneNow(const std::string& name) { World::Get().LoadNow(IndexOf(name)); }
void SceneManager::LoadSceneNow(int buildIndex) {
    CheckIndex(buildIndex);
    World::Get().LoadNow(buildIndex);
}
Scene SceneManager::GetActiveScene() { return Scene{World::Get().activeSceneHandle()}; }
int SceneManager::SubscribeSceneLoaded(LoadedHandler h) { return World::Get().SubscribeSceneLoaded(std::move(h)); }
void SceneManager::UnsubscribeSceneLoaded(int token) { World::Get().UnsubscribeSceneLoaded(token); }

bool BelongsToLoadedScene(const GameObject* go) {
    // The order matters: IsNone rejects null and destroyed objects before the handle is read, and
    // handle 0, which marks a template, is never looked up.
    return !IsNone(go) && go->sceneHandle() != 0 && World::Get().SceneLoaded(go->sceneHandle());
}

}  // namespace engine
