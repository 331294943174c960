#pragma once
// The running world: every live object, the frame loop and its phases.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/core/MainThread.h"
#include "engine/core/Scene.h"

namespace engine {

// A part of the engine that takes a hand in the frame and in the application's
// events (keys, physics, interface, preferences). The world calls its modules
// in the order they were added; the core knows them only through this class.
// The frame's hooks do nothing unless overridden, and the first call of one
// that is not tells the world, which calls it no more: an override does not
// call the base's.
class WorldModule {
public:
    virtual ~WorldModule() = default;
    virtual void OnReadInput() { Unused(kReadInput); }  // the keys of this frame, before any OnBeginFrame
    virtual void OnBeginFrame() { Unused(kBeginFrame); }
    virtual void OnPhysicsStep(float /*dt*/) { Unused(kPhysicsStep); }  // after FixedUpdate
    virtual void OnAfterPhysicsStep() { Unused(kAfterPhysicsStep); }   // trigger callbacks
    virtual void OnBeginGUI() { Unused(kBeginGUI); }
    virtual void OnEndGUI() { Unused(kEndGUI); }
    virtual void OnEndFrame() { Unused(kEndFrame); }
    virtual void OnReset() {}                      // the world is being torn down
    // After every behaviour's OnApplicationPause or OnApplicationQuit; the
    // application returns once each of these has returned.
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class World;
    enum Hook : unsigned {
        kReadInput,
        kBeginFrame,
        kPhysicsStep,
        kAfterPhysicsStep,
        kBeginGUI,
        kEndGUI,
        kEndFrame,
        kHookCount,
    };
    void Unused(Hook h) {
        unused_ |= 1u << h;
        ++unusedFound_;
    }
    std::uint32_t unused_ = 0;  // the hooks found not overridden
    // Counts the hooks found not overridden, by any module (main thread only,
    // as every call of a hook).
    static inline std::uint64_t unusedFound_ = 0;
};

// The frame order: the phases of World::Frame, run in this order, once each
// per frame. Every other description of the frame refers to this list.
enum class FramePhase {
    Clock,             // Time advances by the frame's (clamped, scaled) length
    Input,             // modules' OnReadInput (keys of this frame), then their OnBeginFrame
    MainThreadCalls,   // the calls other threads posted (MainThread::Post) before this point
    Start,             // Start of behaviours enabled since the last frame
    FixedSteps,        // each step: FixedUpdate, the physics step, triggers, routines waiting for the step
    Update,            // Update
    Routines,          // routines waiting for the next frame, seconds, a condition, a routine, a load
    TimedCalls,        // Invoke and InvokeRepeating
    LateUpdate,        // LateUpdate
    GUI,               // modules' OnBeginGUI, OnGUI, modules' OnEndGUI
    EndOfFrame,        // routines waiting for the end of the frame
    Destroys,          // deferred Destroy (and delayed ones that fell due)
    SceneLoads,        // asynchronous loads' progress, the scene load asked for
    EndFrame,          // modules' OnEndFrame; the world's lists compacted
};
inline constexpr FramePhase kFrameOrder[] = {
    FramePhase::Clock,      FramePhase::Input,      FramePhase::MainThreadCalls, FramePhase::Start,
    FramePhase::FixedSteps, FramePhase::Update,     FramePhase::Routines,        FramePhase::TimedCalls,
    FramePhase::LateUpdate, FramePhase::GUI,        FramePhase::EndOfFrame,      FramePhase::Destroys,
    FramePhase::SceneLoads, FramePhase::EndFrame,
};

class World {
public:
    static World& Get() {
        static World* w = new World();  // lives for the whole process
        return *w;
    }
    // Destroys every object, template, routine and timed call; clears time,
    // scenes' contents and events. Registered scenes and modules stay.
    static void Reset();

    // One frame of `dt` real seconds (scaled by Time::timeScale): the phases of kFrameOrder.
    // The world's mutators (this, object and component creation and destruction,
    // activation, scene loads, routines, timed calls) belong to the main thread
    // (MainThread::Check); the world makes the thread that creates or resets it the main thread.
    void Frame(float dt);
    // The phase the frame is running (FramePhase::EndFrame between frames).
    FramePhase phase() const { return phase_; }
    // Frames of `dt` until `seconds` of real time have passed.
    void Run(float seconds, float dt = 1.0f / 60.0f);

    void AddModule(WorldModule* m);
    void RemoveModule(WorldModule* m);

    // Templates: built once per world from a factory, outside every scene.
    GameObject* Template(const std::string& key, GameObject::Factory factory);

    GameObject* Instantiate(GameObject* original, const Vector3* pos, const Quaternion* rot, Transform* parent,
                            bool keepWorld);
    void Destroy(Object* o, float delay = 0);
    void DestroyImmediate(Object* o);
    void DontDestroyOnLoad(GameObject* go);

    // Live game objects of the loaded scenes and the kept-across-loads scene, in creation order.
    std::vector<GameObject*> AllGameObjects() const;
    // Calls `f` with each live scene object in creation order (what
    // AllGameObjects lists) without copying the list; `f` must not create or
    // destroy objects. Stops at the first object for which `f` returns true
    // and returns it (null when none).
    template <class F>
    GameObject* FirstGameObject(F&& f) const {
        for (const auto& go : objects_)
            if (go && go->sceneHandle_ != 0 && f(go.get())) return go.get();
        return nullptr;
    }
    // The first live scene object with `tag` for which `f` returns true, in
    // creation order. The world keeps one list per tag but "Untagged", so this
    // costs what carries the tag, not the size of the scene ("Untagged" walks it).
    template <class F>
    GameObject* FirstTagged(const std::string& tag, F&& f) const {
        if (tag == GameObject::kUntagged)
            return FirstGameObject([&](GameObject* go) { return go->tag_ == tag && f(go); });
        const auto it = tagged_.find(tag);
        if (it == tagged_.end()) return nullptr;
        for (GameObject* go : it->second)
            if (go->sceneHandle_ != 0 && f(go)) return go;
        return nullptr;
    }
    // Components of type T on active objects (disabled ones included, as the
    // well-known engines do), or on every object with includeInactive; in creation
    // order. Templates' components are not found. The world keeps its components
    // in one list per class, so a search costs what it finds (plus one check per
    // class of component in use), not the size of the scene.
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive) const {
        std::vector<Component*> found;
        CollectOfType(typeid(T), &IsA<T>, includeInactive, false, found);
        std::vector<T*> out;
        out.reserve(found.size());
        for (Component* c : found) out.push_back(dynamic_cast<T*>(c));
        return out;
    }
    // The first of them in creation order, or nullptr.
    template <class T>
    T* FindObjectOfType(bool includeInactive) const {
        std::vector<Component*> found;
        CollectOfType(typeid(T), &IsA<T>, includeInactive, true, found);
        return found.empty() ? nullptr : dynamic_cast<T*>(found.front());
    }

    // The execution order of a class (default 0): it holds for every instance, the
    // ones alive now included, in every phase. Set from inside a phase, it takes
    // effect at the next phase.
    void SetExecutionOrder(std::type_index type, int order);
    int ExecutionOrderOf(std::type_index type) const;

    // Scenes.
    int RegisterScene(const std::string& name, SceneManager::Builder b);
    int FindBuildIndex(const std::string& name) const;
    const std::string& SceneName(int handle) const;
    int SceneBuildIndex(int handle) const;
    bool SceneLoaded(int handle) const;
    std::vector<GameObject*> SceneRoots(int handle) const;
    int activeSceneHandle() const { return activeScene_; }
    void RequestLoad(int buildIndex);
    std::shared_ptr<AsyncOperation> RequestLoadAsync(int buildIndex);
    void LoadNow(int buildIndex);
    int SubscribeSceneLoaded(SceneManager::LoadedHandler h);
    void UnsubscribeSceneLoaded(int token);
    std::size_t registeredSceneCount() const { return registered_.size(); }
    const std::string& RegisteredSceneName(int index) const { return registered_.at(index).name; }

    // Application events: to every awoken behaviour, then to every module.
    void SendPause(bool paused);
    void SendQuit();
    bool quitRequested() const { return quitRequested_; }
    bool paused() const { return paused_; }

    // Routines and timed calls.
    Coroutine StartRoutine(Behaviour* owner, Routine r);
    void StopRoutine(const Coroutine& c);
    void StopRoutines(Behaviour* owner);
    std::shared_ptr<RoutineState> StartNested(RoutineState* parent, Routine r);
    void AddInvoke(Behaviour* owner, const std::string& name, std::function<void()> fn, float delay, float rate);
    void CancelInvokes(const Behaviour* owner, const std::string* name);
    bool IsInvoking(const Behaviour* owner, const std::string& name) const;

    // Hooks from objects and components.
    void OnObjectCreated(GameObject* go);
    void OnComponentAdded(Component* c);
    void OnBehaviourEnabledChanged(Behaviour* b);
    void OnActiveChanged(GameObject* go);
    void OnParentChanged(GameObject* go);
    void OnTagChanged(GameObject* go, const std::string& oldTag);
    int buildSceneHandle() const;
    bool building() const { return !buildStack_.empty(); }

    std::int64_t frame() const { return frame_; }
    // Counts every component added to the world: a search that remembers it
    // knows whether it could find anything new since.
    std::uint64_t componentsAdded() const { return componentsAdded_; }
    static constexpr int kKeptSceneHandle = 1;

private:
    World();
    // A behaviour in a phase list, with its keys, and whether a phase calls
    // it: started and enabled (kept here as the behaviour's flags change, so
    // that a phase reads one flag beside the pointer for each entry).
    struct Entry {
        Behaviour* b;
        std::int64_t seq;
        int order;
        bool runs;
    };
    // The entries of a phase list that run, in the list's order, as they stood
    // at the count of list changes `version`: while nothing in the lists
    // changes, a phase calls these without reading the entries that do not
    // run.
    struct Runner {
        Behaviour* b;
        std::uint32_t at;  // its entry's place in the list
    };
    struct Runners {
        std::vector<Runner> items;
        std::uint64_t version = UINT64_MAX;  // none yet
    };
    struct SceneData {
        std::string name;
        int buildIndex = -1;
        bool loaded = false;
    };
    struct Registered {
        std::string name;
        SceneManager::Builder build;
    };
    struct InvokeEntry {
        Behaviour* owner;
        std::shared_ptr<AliveMask> alive;
        std::string name;
        std::function<void()> fn;
        double next;
        float rate;  // <= 0: once
        bool cancelled = false;
    };
    struct BuildContext {
        int sceneHandle;
        std::vector<Component*> pending;
    };

    // The registry of components by class (their exact class), each list in
    // creation order; freed components leave holes that a compaction removes.
    struct TypeList {
        std::vector<Component*> items;
        std::size_t holes = 0;
    };
    // A search's class against each list: unknown until the list has a member to
    // ask, then whether the list's class is a T.
    struct TypeSearch {
        bool (*isA)(const Component*) = nullptr;
        std::vector<std::int8_t> matches;  // per list: -1 unknown, 0 no, 1 yes
    };
    template <class T>
    static bool IsA(const Component* c) {
        return dynamic_cast<const T*>(c) != nullptr;
    }
    void Register(Component* c);
    void Unregister(Component* c);
    void ClearRegistry();
    void CollectOfType(std::type_index type, bool (*isA)(const Component*), bool includeInactive, bool firstOnly,
                       std::vector<Component*>& out) const;

    void Clear();
    // One phase of the frame; the frame runs them in the order of kFrameOrder,
    // each made in line (no call and no dispatch on the phase).
    template <FramePhase P>
    void RunFramePhase(float dt);
    template <std::size_t... I>
    void RunFrameOrder(float dt, std::index_sequence<I...>);
    void RunFixedSteps();
    // Calls `fn` with each module that takes the hook `h`, then leaves out the
    // ones found not to.
    template <class Fn>
    void CallModules(WorldModule::Hook h, Fn&& fn) {
        for (WorldModule* m : hooked_[h]) fn(m);
        if (WorldModule::unusedFound_ != hooksPrunedAt_) PruneHooks();
    }
    void PruneHooks();
    static int MaxFixedSteps();
    // Each phase asks first; the work is out of line, for the frames that have any.
    void FlushAdds() {
        if (!pendingOrders_.empty() || !pendingAdds_.empty()) FlushPendingAdds();
    }
    void FlushPendingAdds();
    void ApplyOrders();
    void Unlist(const Behaviour* b);
    // The entries of `b` in the phase lists: for each list of a callback it
    // has, the entry (found by its keys) or null when it is not listed yet.
    template <class Fn>
    void ForEachEntry(const Behaviour* b, Fn&& fn);
    // The phase lists take whether `b` runs now (after its started or
    // enable-called flag changed).
    void RelistRuns(const Behaviour* b);
    void FlushStarts() {
        if (!pendingStarts_.empty()) FlushPendingStarts();
    }
    void FlushPendingStarts();
    template <class Fn>
    void RunPhase(std::vector<Entry>& list, Runners& runners, std::string_view what, Fn&& fn);
    template <class Fn>
    void WalkPhase(std::vector<Entry>& list, std::size_t from, std::string_view what, Fn&& fn);
    void ListRunners(const std::vector<Entry>& list, Runners& runners) const;
    void RunAwakePass(std::vector<Component*>& pending);
    void WakeComponent(Component* c);
    void RefreshEnabled(Behaviour* b);
    void RefreshWorld(Component* c);
    void SetHierarchyActive(GameObject* go, bool parentActive);
    void ResumeRoutines(RoutineWait::Kind kind);
    bool Resume(const std::shared_ptr<RoutineState>& s);
    void Finish(RoutineState& s);
    void ResumeWaitersOf(const RoutineState* child);
    void RunInvokes();
    void ProcessDestroys();
    void DestroyTree(GameObject* go);
    void DestroyAndFreeTree(GameObject* go);
    void Disarm(Component* c);
    void Bury(Component* c);
    void Release(Component* c);
    void FreeTree(GameObject* go);
    void FreeComponent(Component* c);
    void DoLoad(int buildIndex);
    void UnloadScene(int handle);
    void Compact();
    void SetSceneOfTree(GameObject* go, int handle);
    void AddRoot(GameObject* go);
    void Untag(GameObject* go, const std::string& tag);
    void RemoveRoot(GameObject* go);
    void StepAsyncLoads();

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<TypeList> typeLists_;
    std::unordered_map<std::type_index, std::uint32_t> typeListOf_;
    mutable std::unordered_map<std::type_index, TypeSearch> searches_;
    std::unordered_map<const GameObject*, std::size_t> objectIndex_;
    // Objects by tag, "Untagged" left out; each list in creation (id) order.
    std::unordered_map<std::string, std::vector<GameObject*>> tagged_;
    std::vector<Entry> fixedList_, updateList_, lateList_, guiList_;
    Runners fixedRunners_, updateRunners_, lateRunners_, guiRunners_;
    // Counts every change of the phase lists (an entry added, cleared, moved,
    // or its `runs` changed); never goes back, not even in a reset.
    std::uint64_t listChanges_ = 0;
    std::vector<Behaviour*> pendingAdds_;
    std::vector<Ref<Behaviour>> pendingStarts_;
    struct Delayed {
        Object* o;
        std::shared_ptr<AliveMask> alive;
        double at;
    };
    std::vector<Delayed> delayedDestroys_;
    struct Pending {
        Object* o;
        std::shared_ptr<AliveMask> alive;  // the object may be freed before its turn (by its parent, a scene unload)
    };
    std::vector<Pending> pendingDestroys_;
    std::vector<std::shared_ptr<RoutineState>> routines_;
    std::vector<InvokeEntry> invokes_;
    std::map<int, SceneData> scenes_;
    std::map<int, std::vector<GameObject*>> roots_;
    std::vector<Registered> registered_;
    std::vector<BuildContext> buildStack_;
    std::unordered_map<std::type_index, int> executionOrder_;
    std::vector<std::pair<std::type_index, int>> pendingOrders_;  // set during a phase
    std::map<std::string, Ref<GameObject>> templates_;
    std::vector<WorldModule*> modules_;
    // For each of the frame's hooks, the modules that take it, in the order
    // they were added: all of them, less the ones found not to override it
    // (as of the count of such finds `hooksPrunedAt_`).
    std::vector<WorldModule*> hooked_[WorldModule::kHookCount];
    std::uint64_t hooksPrunedAt_ = 0;
    std::map<int, SceneManager::LoadedHandler> loadedHandlers_;
    std::vector<std::shared_ptr<AsyncOperation>> asyncLoads_;
    int nextHandlerToken_ = 1;
    int nextSceneHandle_ = 2;
    int activeScene_ = 0;
    int requestedLoad_ = -1;
    std::int64_t seq_ = 0;
    std::int64_t frame_ = 0;
    std::uint64_t resumePass_ = 0;
    double fixedAccumulator_ = 0;
    FramePhase phase_ = FramePhase::EndFrame;
    bool quitRequested_ = false;
    bool paused_ = false;
    bool inPhase_ = false;
    bool listsDirty_ = false;  // a phase list holds cleared entries
    std::size_t deadObjects_ = 0;
    std::uint64_t componentsAdded_ = 0;
};

}  // namespace engine
