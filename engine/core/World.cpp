// The world's core: the instance, its reset, modules and execution-order lookup.
// Its other parts: WorldLifecycle.cpp (objects, components, activation,
// destruction), WorldPhases.cpp (the frame and its phase lists),
// WorldRoutines.cpp (routines and timed calls), WorldScenes.cpp (scene loading
// and application messages).
#include "engine/core/World.h"

#include <algorithm>

#include "engine/core/Time.h"

namespace engine {

World::World() {
    MainThread::Capture();
    const int h = nextSceneHandle_++;
    scenes_[h] = SceneData{"Untitled", -1, true};
    activeScene_ = h;
    scenes_[kKeptSceneHandle] = SceneData{"DontDestroyOnLoad", -1, true};
}

void World::Reset() { Get().Clear(); }

void World::Clear() {
    MainThread::Capture();
    MainThread::Clear();
    for (WorldModule* m : modules_) m->OnReset();
    routines_.clear();
    invokes_.clear();
    fixedList_.clear();
    updateList_.clear();
    lateList_.clear();
    guiList_.clear();
    ++listChanges_;
    pendingAdds_.clear();
    pendingStarts_.clear();
    pendingDestroys_.clear();
    delayedDestroys_.clear();
    ClearRegistry();  // before the components it lists are freed
    // Children before parents would not matter: objects are owned here, not by their parents.
    auto objs = std::move(objects_);
    objects_.clear();
    objectIndex_.clear();
    tagged_.clear();
    for (auto& go : objs)
        if (go) go->MarkDead();
    objs.clear();
    roots_.clear();
    templates_.clear();
    scenes_.clear();
    buildStack_.clear();
    loadedHandlers_.clear();
    asyncLoads_.clear();
    const int h = nextSceneHandle_++;
    scenes_[h] = SceneData{"Untitled", -1, true};
    activeScene_ = h;
    scenes_[kKeptSceneHandle] = SceneData{"DontDestroyOnLoad", -1, true};
    requestedLoad_ = -1;
    frame_ = 0;
    fixedAccumulator_ = 0;
    pendingOrders_.clear();
    quitRequested_ = false;
    paused_ = false;
    deadObjects_ = 0;
    Time::Reset();
}

void World::AddModule(WorldModule* m) {
    MainThread::Check("World::AddModule");
    if (std::find(modules_.begin(), modules_.end(), m) != modules_.end()) return;
    modules_.push_back(m);
    for (unsigned h = 0; h < WorldModule::kHookCount; ++h)
        if (!(m->unused_ & (1u << h))) hooked_[h].push_back(m);
}
void World::RemoveModule(WorldModule* m) {
    MainThread::Check("World::RemoveModule");
    modules_.erase(std::remove(modules_.begin(), modules_.end(), m), modules_.end());
    for (auto& list : hooked_) list.erase(std::remove(list.begin(), list.end(), m), list.end());
}
void World::PruneHooks() {
    for (unsigned h = 0; h < WorldModule::kHookCount; ++h) {
        auto& list = hooked_[h];
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [h](const WorldModule* m) { return (m->unused_ & (1u << h)) != 0; }),
                   list.end());
    }
    hooksPrunedAt_ = WorldModule::unusedFound_;
}

int World::ExecutionOrderOf(std::type_index type) const {
    auto it = executionOrder_.find(type);
    return it == executionOrder_.end() ? 0 : it->second;
}

int World::buildSceneHandle() const { return buildStack_.empty() ? activeScene_ : buildStack_.back().sceneHandle; }

}  // namespace engine
