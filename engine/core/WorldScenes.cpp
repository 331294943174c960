// Scenes: registration, loading (at once, at the end of the frame, or over frames)
// and the application messages sent to every behaviour and module.
#include "engine/core/World.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/Guarded.h"

namespace engine {

namespace {
// Keeps the registered scene builders, loads scenes from them and sends the application messages.
// LoadNow loads at once, RequestLoad leaves an index for the frame's scene phase, and
// RequestLoadAsync queues an operation that StepAsyncLoads moves forward. All three end in DoLoad,
// which unloads the active scene, runs the builder, then the awake pass, then the loaded handlers.
// Each load takes a fresh handle, so loading the same index twice gives two different handles.
constexpr float kAsyncProgressPerFrame = 0.3f;
}  // namespace

// ---------------------------------------------------------------- scenes

int World::RegisterScene(const std::string& name, SceneManager::Builder b) {
    MainThread::Check("SceneManager::RegisterScene");
    for (std::size_t i = 0; i < registered_.size(); ++i)
        if (registered_[i].name == name) {
            // Registering a known name replaces its builder but keeps its index, so indices
            // already handed out stay valid.
            registered_[i].build = std::move(b);
            return static_cast<int>(i);
        }
    registered_.push_back({name, std::move(b)});
    return static_cast<int>(registered_.size() - 1);
}

int World::FindBuildIndex(const std::string& name) const {
    for (std::size_t i = 0; i < registered_.size(); ++i)
        if (registered_[i].name == name) return static_cast<int>(i);
    return -1;
}

const std::string& World::SceneName(int handle) const {
    // Gives the returned reference something lasting to refer to when the handle is unknown.
    static const std::string empty;
    auto it = scenes_.find(handle);
    return it == scenes_.end() ? empty : it->second.name;
}
int World::SceneBuildIndex(int handle) const {
    auto it = scenes_.find(handle);
    return it == scenes_.end() ? -1 : it->second.buildIndex;
}
bool World::SceneLoaded(int handle) const {
    auto it = scenes_.find(handle);
    return it != scenes_.end() && it->second.loaded;
}
std::vector<GameObject*> World::SceneRoots(int handle) const {
    auto it = roots_.find(handle);
    return it == roots_.end() ? std::vector<GameObject*>{} : it->second;
}

// There is one slot: a second request before the scene phase replaces the first, and a negative
// index is not taken up there.
void World::RequestLoad(int buildIndex) {
    MainThread::Check("SceneManager::LoadScene"); requestedLoad_ = buildIndex; }

std::shared_ptr<AsyncOperation> World::RequestLoadAsync(int buildIndex) {
    MainThread::Check("SceneManager::LoadSceneAsync");
    auto op = std::make_shared<AsyncOperation>();
    op->buildIndex = buildIndex;
    asyncLoads_.push_back(op);
    return op;
}

// From a progress of 0, three steps give 0.3, 0.6 and 0.9, and the fourth loads the scene. Without
// allowSceneActivation the operation stays at 0.9 and is asked again each frame.
void World::StepAsyncLoads() {
    for (std::size_t i = 0; i < asyncLoads_.size();) {
        auto op = asyncLoads_[i];
        if (op->progress < 0.9f) {
            op->progress = std::min(0.9f, op->progress + kAsyncProgressPerFrame);
            ++i;
        } else if (op->allowSceneActivation) {
            // Removed before DoLoad, whose builder and handlers may queue more loads. The next
            // operation slides into slot i, so i does not advance.
            asyncLoads_.erase(asyncLoads_.begin() + static_cast<std::ptrdiff_t>(i));
            DoLoad(op->buildIndex);
            op->progress = 1.0f;
            // Also set when DoLoad refuses the index, so a routine waiting for the operation still
            // goes on.
            op->isDone = true;
        } else {
            ++i;
        }
    }
}

void World::LoadNow(int buildIndex) {
    MainThread::Check("SceneManager::LoadSceneNow"); DoLoad(buildIndex); }

void World::UnloadScene(int handle) {
    // SceneRoots returns a copy, so the walk does not depend on roots_ staying unchanged while
    // trees are freed.
    auto roots = SceneRoots(handle);
    for (GameObject* go : roots) {
        if (IsNone(go)) continue;
        DestroyAndFreeTree(go);
    }
    roots_.erase(handle);
    scenes_.erase(handle);
}

void World::DoLoad(int buildIndex) {
    // Checked before anything is unloaded: a bad index leaves the active scene in place.
    if (buildIndex < 0 || buildIndex >= static_cast<int>(registered_.size())) {
        Debug::LogError("Cannot load scene: Invalid scene index " + std::to_string(buildIndex));
        return;
    }
    UnloadScene(activeScene_);
    const int h = nextSceneHandle_++;
    scenes_[h] = SceneData{registered_[static_cast<std::size_t>(buildIndex)].name, buildIndex, false};
    activeScene_ = h;
    buildStack_.push_back(BuildContext{h, {}});
    try {
        registered_[static_cast<std::size_t>(buildIndex)].build();
    } catch (const std::exception& e) {
        Debug::Write(LogType::Exception, std::string("Building scene failed: ") + e.what(), nullptr);
    }
    BuildContext ctx = std::move(buildStack_.back());
    buildStack_.pop_back();
    // Set before the awake pass and the handlers, so code run by them sees the scene as loaded,
    // while the builder did not.
    scenes_[h].loaded = true;
    RunAwakePass(ctx.pending);
    // A copy, so handlers may subscribe and unsubscribe during the walk. One added now first hears
    // of the next load; one removed by an earlier handler is skipped by the token test.
    auto handlers = loadedHandlers_;
    for (auto& [token, fn] : handlers) {
        if (!loadedHandlers_.count(token)) continue;
        try {
            fn(Scene{h}, LoadSceneMode::Single);
        } catch (const std::exception& e) {
            Debug::Write(LogType::Exception, std::string("sceneLoaded handler: ") + e.what(), nullptr);
        }
    }
}

int World::SubscribeSceneLoaded(SceneManager::LoadedHandler h) {
    const int t = nextHandlerToken_++;
    loadedHandlers_[t] = std::move(h);
    return t;
}
void World::UnsubscribeSceneLoaded(int token) { loadedHandlers_.erase(token); }

// ---------------------------------------------------------------- application

// Application messages reach every awoken behaviour of an active object, disabled ones
// included (enabling only governs the per-frame callbacks), in execution order.
static std::vector<Ref<Behaviour>> MessageTargets(const std::vector<Behaviour*>& all) {
    std::vector<Behaviour*> v;
    for (Behaviour* b : all)
        if (b->gameObject()->activeInHierarchy()) v.push_back(b);
    // Behaviours of equal order keep the order of the list passed in.
    std::stable_sort(v.begin(), v.end(),
                     [](const Behaviour* a, const Behaviour* b) { return a->executionOrder() < b->executionOrder(); });
    // Held as Ref because a callback may destroy a later target, which the senders then skip when
    // get() gives null.
    return {v.begin(), v.end()};
}

void World::SendPause(bool paused) {
    MainThread::Check("Application::Pause");
    // Set before the callbacks, so they already see the new state.
    paused_ = paused;
    // The targets are fixed before the first callback, so each is tested again just before its
    // call: an earlier one may have deactivated its object.
    for (auto& r : MessageTargets(FindObjectsOfType<Behaviour>(true)))
        if (Behaviour* b = r.get(); b && b->awoken_ && b->gameObject()->activeInHierarchy_)
            CallGuarded(b, "OnApplicationPause", [&] { b->OnApplicationPause(paused); });
    for (WorldModule* m : modules_) m->OnApplicationPause(paused);
}

void World::SendQuit() {
    MainThread::Check("Application::Quit");
    for (auto& r : MessageTargets(FindObjectsOfType<Behaviour>(true)))
        if (Behaviour* b = r.get(); b && b->awoken_ && b->gameObject()->activeInHierarchy_)
            CallGuarded(b, "OnApplicationQuit", [&] { b->OnApplicationQuit(); });
    for (WorldModule* m : modules_) m->OnApplicationQuit();
    // Set last, after behaviours and modules have had their message.
    quitRequested_ = true;
}

}  // namespace engine
