#include "engine/core/World.h"

#include <cxxabi.h>

#include <algorithm>
#include <unordered_set>

#include "engine/core/Debug.h"
#include "engine/core/Tags.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/prefs/PlayerPrefs.h"

namespace engine {

namespace {
constexpr int kMaxInvokesPerFrame = Behaviour::kMaxRepeatsPerFrame;
constexpr float kAsyncProgressPerFrame = 0.3f;

std::string TypeName(const Object* o) {
    int status = 0;
    const char* mangled = typeid(*o).name();
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string n = (status == 0 && d) ? d : mangled;
    std::free(d);
    return n;
}
}  // namespace

World& World::Get() {
    static World* w = new World();  // lives for the whole process
    return *w;
}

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
    pendingAdds_.clear();
    pendingStarts_.clear();
    pendingDestroys_.clear();
    delayedDestroys_.clear();
    // Children before parents would not matter: objects are owned here, not by their parents.
    auto objs = std::move(objects_);
    objects_.clear();
    objectIndex_.clear();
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
    Input::Reset();
}

void World::AddModule(WorldModule* m) {
    MainThread::Check("World::AddModule");
    if (std::find(modules_.begin(), modules_.end(), m) == modules_.end()) modules_.push_back(m);
}
void World::RemoveModule(WorldModule* m) {
    MainThread::Check("World::RemoveModule");
    modules_.erase(std::remove(modules_.begin(), modules_.end(), m), modules_.end());
}

void World::SetExecutionOrder(std::type_index type, int order) {
    MainThread::Check("SetExecutionOrder");
    executionOrder_[type] = order;
    pendingOrders_.emplace_back(type, order);
    if (!inPhase_) ApplyOrders();
}

void World::ApplyOrders() {
    if (pendingOrders_.empty()) return;
    auto orders = std::move(pendingOrders_);
    pendingOrders_.clear();
    bool changed = false;
    for (const auto& go : objects_) {
        if (!go) continue;
        for (const auto& c : go->components_) {
            auto* b = dynamic_cast<Behaviour*>(c.get());
            if (!b || !b->type_) continue;
            for (const auto& [type, order] : orders)
                if (std::type_index(*b->type_) == type && b->order_ != order) {
                    b->order_ = order;
                    changed = true;
                }
        }
    }
    if (!changed) return;
    // The phase lists take the new keys and their order.
    for (auto* list : {&fixedList_, &updateList_, &lateList_, &guiList_}) {
        list->erase(std::remove_if(list->begin(), list->end(), [](const Entry& e) { return e.b == nullptr; }),
                    list->end());
        for (Entry& e : *list) e.order = e.b->order_;
        std::sort(list->begin(), list->end(), [](const Entry& a, const Entry& b) {
            return a.order != b.order ? a.order < b.order : a.seq < b.seq;
        });
    }
}

int World::ExecutionOrderOf(std::type_index type) const {
    auto it = executionOrder_.find(type);
    return it == executionOrder_.end() ? 0 : it->second;
}

int World::buildSceneHandle() const { return buildStack_.empty() ? activeScene_ : buildStack_.back().sceneHandle; }

template <class Fn>
void World::Guard(Component* c, const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Debug::Write(LogType::Exception,
                     std::string(what) + " of " + TypeName(c) + " on '" + c->gameObject()->name() + "': " + e.what(), c);
    } catch (...) {
        Debug::Write(LogType::Exception,
                     std::string(what) + " of " + TypeName(c) + " on '" + c->gameObject()->name() + "': unknown error",
                     c);
    }
}

// ---------------------------------------------------------------- objects

void World::OnObjectCreated(GameObject* go) {
    MainThread::Check("World::OnObjectCreated");
    objectIndex_[go] = objects_.size();
    objects_.emplace_back(go);
    AddRoot(go);
}

void World::AddRoot(GameObject* go) { roots_[go->sceneHandle_].push_back(go); }
void World::RemoveRoot(GameObject* go) {
    auto it = roots_.find(go->sceneHandle_);
    if (it == roots_.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), go), v.end());
}

void World::SetSceneOfTree(GameObject* go, int handle) {
    go->sceneHandle_ = handle;
    for (Transform* c : go->transform_->children()) SetSceneOfTree(c->gameObject(), handle);
}

void World::OnParentChanged(GameObject* go) {
    MainThread::Check("Transform::SetParent");
    // Keep the scene's root list and the tree's scene in step with the new parent.
    RemoveRoot(go);
    Transform* p = go->transform_->parent();
    const int oldScene = go->sceneHandle_;
    if (p) {
        const int newScene = p->gameObject()->sceneHandle_;
        if (newScene != oldScene) SetSceneOfTree(go, newScene);
    } else {
        AddRoot(go);
    }
    const bool parentActive = p ? p->gameObject()->activeInHierarchy_ : true;
    SetHierarchyActive(go, parentActive);
}

void World::OnActiveChanged(GameObject* go) {
    MainThread::Check("GameObject::SetActive");
    Transform* p = go->transform_->parent();
    SetHierarchyActive(go, p ? p->gameObject()->activeInHierarchy_ : true);
}

// The components of `go` as they are now: callbacks of a walk may destroy or add
// siblings, and a walk over this copy neither skips nor revisits one.
static std::vector<Ref<Component>> ComponentsOf(const GameObject* go) {
    const auto& cs = go->components();
    std::vector<Ref<Component>> out;
    out.reserve(cs.size());
    for (const auto& c : cs) out.emplace_back(c.get());
    return out;
}

void World::SetHierarchyActive(GameObject* go, bool parentActive) {
    const Ref<GameObject> self(go);
    const bool now = go->activeSelf_ && parentActive;
    if (now != go->activeInHierarchy_) {
        go->activeInHierarchy_ = now;
        const bool live = go->sceneHandle_ != 0 && !building();
        if (live) {
            // Components added by the callbacks wake as they are added.
            for (const Ref<Component>& r : ComponentsOf(go)) {
                Component* c = r.get();
                if (!c || go->activeInHierarchy_ != now) continue;  // gone, or the object flipped back meanwhile
                if (now) WakeComponent(c);
                else if (auto* b = dynamic_cast<Behaviour*>(c)) RefreshEnabled(b);
                else RefreshWorld(c);
            }
            if (!self) return;
            if (!now && !go->activeInHierarchy_) {
                for (const Ref<Component>& r : ComponentsOf(go))
                    if (auto* b = dynamic_cast<Behaviour*>(r.get())) StopRoutines(b);
            }
        }
    }
    if (!self) return;
    std::vector<Ref<GameObject>> children;
    for (Transform* c : go->transform_->children()) children.emplace_back(c->gameObject());
    for (const Ref<GameObject>& c : children)
        if (c && self && c->transform_->parent() == go->transform_) SetHierarchyActive(c.get(), go->activeInHierarchy_);
}

void World::OnComponentAdded(Component* c) {
    MainThread::Check("GameObject::AddComponent");
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        b->seq_ = ++seq_;
        if (c->gameObject()->sceneHandle_ != 0) pendingAdds_.push_back(b);
    }
    if (!buildStack_.empty()) {
        buildStack_.back().pending.push_back(c);
        return;
    }
    if (c->gameObject()->sceneHandle_ != 0) WakeComponent(c);
}

void World::WakeComponent(Component* c) {
    GameObject* go = c->gameObject();
    if (go->sceneHandle_ == 0 || !go->activeInHierarchy_ || c->markedForDestroy_) return;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (!b->awoken_) {
            b->awoken_ = true;
            Guard(b, "Awake", [&] { b->Awake(); });
        }
        RefreshEnabled(b);
    } else {
        RefreshWorld(c);
    }
}

void World::OnBehaviourEnabledChanged(Behaviour* b) {
    MainThread::Check("Behaviour::SetEnabled");
    if (b->gameObject()->sceneHandle_ == 0 || building()) return;
    RefreshEnabled(b);
}

void World::RefreshEnabled(Behaviour* b) {
    GameObject* go = b->gameObject();
    const bool want = b->awoken_ && b->enabled_ && go->activeInHierarchy_ && go->sceneHandle_ != 0;
    if (want && !b->enableCalled_) {
        b->enableCalled_ = true;
        RefreshWorld(b);
        Guard(b, "OnEnable", [&] { b->OnEnable(); });
        if (!b->started_ && !b->startQueued_ && b->enableCalled_) {
            b->startQueued_ = true;
            pendingStarts_.emplace_back(b);
        }
    } else if (!want && b->enableCalled_) {
        b->enableCalled_ = false;
        Guard(b, "OnDisable", [&] { b->OnDisable(); });
        RefreshWorld(b);
    }
}

void World::RefreshWorld(Component* c) {
    GameObject* go = c->gameObject();
    bool want = go->sceneHandle_ != 0 && go->activeInHierarchy_ && !c->markedForDestroy_;
    if (auto* b = dynamic_cast<Behaviour*>(c)) want = want && b->enabled_ && b->awoken_;
    if (want == c->worldEnabled_) return;
    c->worldEnabled_ = want;
    if (want) Guard(c, "OnWorldEnable", [&] { c->OnWorldEnable(); });
    else Guard(c, "OnWorldDisable", [&] { c->OnWorldDisable(); });
}

void World::RunAwakePass(std::vector<Component*>& pending) {
    // The engine's own components (bodies, shapes) are ready before any behaviour
    // wakes; behaviours wake in execution order, ties in the order they were added.
    // Some may have gone already.
    std::vector<Ref<Component>> refs(pending.begin(), pending.end());
    auto rank = [](const Ref<Component>& r) -> std::pair<int, int> {
        const Component* c = r.get();
        if (!c) return {0, 0};
        const auto* b = dynamic_cast<const Behaviour*>(c);
        return b ? std::pair{1, b->order_} : std::pair{0, 0};
    };
    std::stable_sort(refs.begin(), refs.end(),
                     [&](const Ref<Component>& a, const Ref<Component>& b) { return rank(a) < rank(b); });
    for (auto& r : refs)
        if (Component* c = r.get()) WakeComponent(c);
}

GameObject* World::Template(const std::string& key, GameObject::Factory factory) {
    MainThread::Check("World::Template");
    auto it = templates_.find(key);
    if (it != templates_.end() && it->second) return it->second.get();
    buildStack_.push_back(BuildContext{0, {}});
    GameObject* root = nullptr;
    try {
        root = factory();
    } catch (...) {
        buildStack_.pop_back();
        throw;
    }
    buildStack_.pop_back();
    root->factory_ = std::make_shared<GameObject::Factory>(std::move(factory));
    templates_[key] = root;
    return root;
}

GameObject* World::Instantiate(GameObject* original, const Vector3* pos, const Quaternion* rot, Transform* parent,
                               bool keepWorld) {
    MainThread::Check("Instantiate");
    if (IsNone(original)) {
        Debug::LogError("The Object you want to instantiate is null.");
        return nullptr;
    }
    auto factory = original->factory_;
    if (!factory) {
        Debug::LogError("Instantiate: '" + original->name() + "' was not built from a template", original);
        return nullptr;
    }
    const int scene = parent ? parent->gameObject()->sceneHandle_ : activeScene_;
    buildStack_.push_back(BuildContext{scene, {}});
    GameObject* root = nullptr;
    try {
        root = (*factory)();
    } catch (...) {
        buildStack_.pop_back();
        throw;
    }
    BuildContext ctx = std::move(buildStack_.back());
    buildStack_.pop_back();
    root->factory_ = factory;
    root->SetName(original->name() + "(Clone)");
    if (parent) root->transform_->SetParent(parent, keepWorld);
    if (pos && rot) root->transform_->SetPositionAndRotation(*pos, *rot);
    if (!buildStack_.empty() && buildStack_.back().sceneHandle != 0) {
        // Instantiated while a scene is being built: woken with the rest of that scene.
        auto& outer = buildStack_.back().pending;
        outer.insert(outer.end(), ctx.pending.begin(), ctx.pending.end());
    } else {
        RunAwakePass(ctx.pending);
    }
    return root;
}

void World::DontDestroyOnLoad(GameObject* go) {
    MainThread::Check("DontDestroyOnLoad");
    if (IsNone(go) || go->sceneHandle_ == 0) return;
    GameObject* root = go->transform_->root()->gameObject();
    if (root->sceneHandle_ == kKeptSceneHandle) return;
    RemoveRoot(root);
    SetSceneOfTree(root, kKeptSceneHandle);
    AddRoot(root);
}

std::vector<GameObject*> World::AllGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (const auto& go : objects_)
        if (go && go->sceneHandle_ != 0) out.push_back(go.get());
    return out;
}

// ---------------------------------------------------------------- destruction

void World::Destroy(Object* o, float delay) {
    MainThread::Check("Destroy");
    if (IsNone(o)) return;
    if (delay > 0) {
        delayedDestroys_.push_back(Delayed{o, o->aliveToken(), Time::time + delay});
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(o)) {
        if (go->markedForDestroy_) return;
        go->markedForDestroy_ = true;
    } else if (auto* c = dynamic_cast<Component*>(o)) {
        if (dynamic_cast<Transform*>(c)) {
            Debug::LogError("Destroying the transform component is not permitted.", c->gameObject());
            return;
        }
        if (c->markedForDestroy_) return;
        c->markedForDestroy_ = true;
    }
    pendingDestroys_.push_back(Pending{o, o->aliveToken()});
}

void World::DestroyImmediate(Object* o) {
    MainThread::Check("DestroyImmediate");
    if (IsNone(o)) return;
    if (auto* go = dynamic_cast<GameObject*>(o)) {
        go->markedForDestroy_ = true;
        DestroyAndFreeTree(go);
    } else if (auto* c = dynamic_cast<Component*>(o)) {
        if (dynamic_cast<Transform*>(c)) return;
        c->markedForDestroy_ = true;
        FreeComponent(c);
    } else {
        o->MarkDead();
    }
}

void World::DestroyAndFreeTree(GameObject* go) {
    const Ref<GameObject> keep(go);
    DestroyTree(go);
    if (keep) FreeTree(go);  // a callback may have freed it already
}

void World::ProcessDestroys() {
    for (std::size_t i = 0; i < delayedDestroys_.size();) {
        if (Time::time >= delayedDestroys_[i].at) {
            Delayed d = delayedDestroys_[i];
            delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<std::ptrdiff_t>(i));
            if (*d.alive) Destroy(d.o);
        } else {
            ++i;
        }
    }
    for (std::size_t i = 0; i < pendingDestroys_.size(); ++i) {
        if (!*pendingDestroys_[i].alive) continue;
        Object* o = pendingDestroys_[i].o;
        if (auto* go = dynamic_cast<GameObject*>(o)) {
            DestroyAndFreeTree(go);
        } else if (auto* c = dynamic_cast<Component*>(o)) {
            FreeComponent(c);
        } else {
            o->MarkDead();
        }
    }
    pendingDestroys_.clear();
}

// Teardown of a component, in stages, so that a whole tree goes through each stage
// before any of it enters the next: disarm (OnDisable when enabled, its routines
// and timed calls stopped, out of the running world), bury (OnDestroy, once, for a
// behaviour that woke), release (the engine's OnWorldDestroy, once).
void World::Disarm(Component* c) {
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->enableCalled_) {
            b->enableCalled_ = false;
            Guard(b, "OnDisable", [&] { b->OnDisable(); });
        }
        StopRoutines(b);
        CancelInvokes(b, nullptr);
    }
    c->markedForDestroy_ = true;
    RefreshWorld(c);
}

void World::Bury(Component* c) {
    if (c->buried_) return;
    c->buried_ = true;
    if (auto* b = dynamic_cast<Behaviour*>(c); b && b->awoken_) Guard(b, "OnDestroy", [&] { b->OnDestroy(); });
}

void World::Release(Component* c) {
    if (c->released_) return;
    c->released_ = true;
    Guard(c, "OnWorldDestroy", [&] { c->OnWorldDestroy(); });
}

void World::DestroyTree(GameObject* root) {
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        tree.push_back(g);
        g->markedForDestroy_ = true;
        const auto& ch = g->transform_->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
    }
    // One snapshot of the tree's components: callbacks that destroy others at once
    // (siblings, children) never make the walk skip or touch a freed one.
    std::vector<Ref<Component>> all;
    for (GameObject* g : tree)
        for (const auto& c : g->components_) all.emplace_back(c.get());
    for (const auto& r : all)
        if (Component* c = r.get()) Disarm(c);
    for (const auto& r : all)
        if (Component* c = r.get()) Bury(c);
    for (const auto& r : all)
        if (Component* c = r.get()) Release(c);
}

void World::FreeTree(GameObject* root) {
    std::unordered_set<const Behaviour*> gone;
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        tree.push_back(g);
        for (Transform* c : g->transform_->children()) stack.push_back(c->gameObject());
    }
    Transform* t = root->transform_;
    if (t->parent()) t->DetachFromParent();
    else RemoveRoot(root);
    for (GameObject* g : tree) {
        for (auto& c : g->components_) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) gone.insert(b);
            c->MarkDead();
        }
        g->MarkDead();
    }
    for (const Behaviour* b : gone) Unlist(b);
    if (!pendingAdds_.empty())
        pendingAdds_.erase(std::remove_if(pendingAdds_.begin(), pendingAdds_.end(),
                                          [&](Behaviour* b) { return gone.count(b) > 0; }),
                           pendingAdds_.end());
    for (GameObject* g : tree) {
        auto it = objectIndex_.find(g);
        if (it != objectIndex_.end()) {
            objects_[it->second].reset();  // frees the object and its components
            objectIndex_.erase(it);
            ++deadObjects_;
        }
    }
}

void World::FreeComponent(Component* c) {
    const Ref<Component> keep(c);
    Disarm(c);
    if (keep) Bury(c);
    if (keep) Release(c);
    if (!keep) return;  // a callback freed it already
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        Unlist(b);
        pendingAdds_.erase(std::remove(pendingAdds_.begin(), pendingAdds_.end(), b), pendingAdds_.end());
    }
    auto& v = c->gameObject()->components_;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->get() == c) {
            c->MarkDead();
            v.erase(it);
            break;
        }
}

void World::Compact() {
    if (listsDirty_) {
        for (auto* list : {&fixedList_, &updateList_, &lateList_, &guiList_})
            list->erase(std::remove_if(list->begin(), list->end(), [](const Entry& e) { return e.b == nullptr; }),
                        list->end());
        listsDirty_ = false;
    }
    if (deadObjects_ > 64 && deadObjects_ * 2 > objects_.size()) {
        std::vector<std::unique_ptr<GameObject>> kept;
        kept.reserve(objects_.size() - deadObjects_);
        for (auto& g : objects_)
            if (g) kept.push_back(std::move(g));
        objects_ = std::move(kept);
        objectIndex_.clear();
        for (std::size_t i = 0; i < objects_.size(); ++i) objectIndex_[objects_[i].get()] = i;
        deadObjects_ = 0;
    }
}

// ---------------------------------------------------------------- frame

namespace {
// The phase lists are sorted by execution order, then creation.
bool EntryBefore(int orderA, std::int64_t seqA, int orderB, std::int64_t seqB) {
    return orderA != orderB ? orderA < orderB : seqA < seqB;
}
}  // namespace

void World::Unlist(const Behaviour* b) {
    // Entries keep their keys when cleared, so a freed behaviour is found by binary search.
    const std::uint32_t bits[] = {callbacks::FixedUpdate, callbacks::Update, callbacks::LateUpdate, callbacks::OnGUI};
    std::vector<Entry>* lists[] = {&fixedList_, &updateList_, &lateList_, &guiList_};
    for (int i = 0; i < 4; ++i) {
        if (!(b->callbacks_ & bits[i])) continue;
        auto& v = *lists[i];
        auto it = std::lower_bound(v.begin(), v.end(), b, [](const Entry& e, const Behaviour* x) {
            return EntryBefore(e.order, e.seq, x->order_, x->seq_);
        });
        if (it != v.end() && it->b == b) {
            it->b = nullptr;
            listsDirty_ = true;
        }
    }
}

void World::FlushAdds() {
    ApplyOrders();
    if (pendingAdds_.empty()) return;
    auto adds = std::move(pendingAdds_);
    pendingAdds_.clear();
    const auto before = [](const Entry& a, const Entry& b) { return EntryBefore(a.order, a.seq, b.order, b.seq); };
    const std::uint32_t bits[] = {callbacks::FixedUpdate, callbacks::Update, callbacks::LateUpdate, callbacks::OnGUI};
    std::vector<Entry>* lists[] = {&fixedList_, &updateList_, &lateList_, &guiList_};
    for (int i = 0; i < 4; ++i) {
        auto& v = *lists[i];
        const std::size_t mid = v.size();
        for (Behaviour* b : adds)
            if (b->callbacks_ & bits[i]) v.push_back(Entry{b, b->order_, b->seq_});
        if (v.size() == mid) continue;
        // Merging keeps a large batch (a scene load) at n log n instead of one insertion each.
        std::sort(v.begin() + static_cast<std::ptrdiff_t>(mid), v.end(), before);
        std::inplace_merge(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end(), before);
    }
}

void World::FlushStarts() {
    if (pendingStarts_.empty()) return;
    auto starts = std::move(pendingStarts_);
    pendingStarts_.clear();
    // Start runs in execution order, ties in creation order.
    std::stable_sort(starts.begin(), starts.end(), [](const Ref<Behaviour>& a, const Ref<Behaviour>& b) {
        const Behaviour* x = a.get();
        const Behaviour* y = b.get();
        if (!x || !y) return x != nullptr && y == nullptr;
        return x->order_ != y->order_ ? x->order_ < y->order_ : x->seq_ < y->seq_;
    });
    for (auto& r : starts) {
        Behaviour* b = r.get();
        if (!b || b->started_) continue;
        b->startQueued_ = false;
        if (!b->enableCalled_) continue;  // queued again when enabled
        b->started_ = true;
        Guard(b, "Start", [&] { b->Start(); });
    }
}

template <class Fn>
void World::RunPhase(std::vector<Entry>& list, Fn&& fn) {
    inPhase_ = true;
    const std::size_t n = list.size();
    constexpr std::size_t kAhead = 8;  // components live apart in memory: fetch a few ahead
    for (std::size_t i = 0; i < n && i < list.size(); ++i) {
        if (i + kAhead < list.size())
            if (const Behaviour* next = list[i + kAhead].b) {
                __builtin_prefetch(next);
                __builtin_prefetch(reinterpret_cast<const char*>(next) + 64);
            }
        Behaviour* b = list[i].b;
        if (!b || !b->started_ || !b->enableCalled_) continue;
        try {
            fn(b);
        } catch (const std::exception& e) {
            Debug::Write(LogType::Exception, TypeName(b) + " on '" + b->gameObject()->name() + "': " + e.what(), b);
        } catch (...) {
            Debug::Write(LogType::Exception, TypeName(b) + " on '" + b->gameObject()->name() + "': unknown error", b);
        }
    }
    inPhase_ = false;
}

void World::Frame(float dt) {
    MainThread::Check("World::Frame");
    if (!(dt > 1e-6f)) dt = 1e-6f;
    for (FramePhase p : kFrameOrder) {
        phase_ = p;
        RunFramePhase(p, dt);
    }
    phase_ = FramePhase::EndFrame;
}

void World::RunFramePhase(FramePhase p, float dt) {
    switch (p) {
        case FramePhase::Clock: {
            ++frame_;
            Time::frameCount = frame_;
            Time::unscaledDeltaTime = dt;
            Time::unscaledTime += dt;
            Time::realtimeSinceStartup += dt;
            const float scaled = std::min(dt, Time::maximumDeltaTime) * std::max(0.0f, Time::timeScale);
            Time::deltaTime = scaled;
            Time::time += scaled;
            break;
        }
        case FramePhase::Input:
            Input::NewFrame();
            for (WorldModule* m : modules_) m->OnBeginFrame();
            break;
        case FramePhase::MainThreadCalls:
            MainThread::Drain();
            break;
        case FramePhase::Start:
            FlushAdds();
            FlushStarts();
            break;
        case FramePhase::FixedSteps:
            RunFixedSteps();
            break;
        case FramePhase::Update:
            FlushAdds();
            FlushStarts();
            RunPhase(updateList_, [](Behaviour* b) { b->Update(); });
            break;
        case FramePhase::Routines:
            ResumeRoutines(RoutineWait::Kind::NextFrame);
            break;
        case FramePhase::TimedCalls:
            RunInvokes();
            break;
        case FramePhase::LateUpdate:
            FlushAdds();
            RunPhase(lateList_, [](Behaviour* b) { b->LateUpdate(); });
            break;
        case FramePhase::GUI:
            for (WorldModule* m : modules_) m->OnBeginGUI();
            FlushAdds();
            RunPhase(guiList_, [](Behaviour* b) { b->OnGUI(); });
            for (WorldModule* m : modules_) m->OnEndGUI();
            break;
        case FramePhase::EndOfFrame:
            ResumeRoutines(RoutineWait::Kind::EndOfFrame);
            break;
        case FramePhase::Destroys:
            ProcessDestroys();
            break;
        case FramePhase::SceneLoads:
            StepAsyncLoads();
            if (requestedLoad_ >= 0) {
                const int idx = requestedLoad_;
                requestedLoad_ = -1;
                DoLoad(idx);
            }
            break;
        case FramePhase::EndFrame:
            for (WorldModule* m : modules_) m->OnEndFrame();
            Compact();
            break;
    }
}

// Fixed steps keep pace with game time: a frame runs one step for every
// fixedDeltaTime of scaled time accrued, the remainder carried to the next frame.
// A frame's scaled time is at most maximumDeltaTime x timeScale (the clock phase
// clamps it), and that is the whole bound on the steps of one frame: a slow frame
// rate makes game time run slow, never physics fall behind game time.
int World::MaxFixedSteps() {
    if (!(Time::fixedDeltaTime > 0)) return 0;
    const double most = static_cast<double>(Time::maximumDeltaTime) * std::max(0.0f, Time::timeScale);
    return static_cast<int>(std::ceil(most / Time::fixedDeltaTime - 1e-6)) + 1;
}

void World::RunFixedSteps() {
    const float scaled = Time::deltaTime;
    fixedAccumulator_ += scaled;
    const int most = MaxFixedSteps();
    int steps = 0;
    while (fixedAccumulator_ + 1e-7 >= Time::fixedDeltaTime && Time::fixedDeltaTime > 0) {
        if (steps == most) {
            // Only when the step or the scale changed under a full accumulator.
            fixedAccumulator_ = std::fmod(fixedAccumulator_, static_cast<double>(Time::fixedDeltaTime));
            break;
        }
        fixedAccumulator_ -= Time::fixedDeltaTime;
        ++steps;
        Time::inFixedTimeStep = true;
        Time::deltaTime = Time::fixedDeltaTime;
        Time::fixedTime += Time::fixedDeltaTime;
        FlushAdds();
        FlushStarts();
        RunPhase(fixedList_, [](Behaviour* b) { b->FixedUpdate(); });
        for (WorldModule* m : modules_) m->OnPhysicsStep(Time::fixedDeltaTime);
        for (WorldModule* m : modules_) m->OnAfterPhysicsStep();
        ResumeRoutines(RoutineWait::Kind::FixedStep);
        Time::inFixedTimeStep = false;
        Time::deltaTime = scaled;
    }
}

void World::Run(float seconds, float dt) {
    const int frames = static_cast<int>(std::ceil(seconds / dt - 1e-6));
    for (int i = 0; i < frames; ++i) Frame(dt);
}

// ---------------------------------------------------------------- routines

Coroutine World::StartRoutine(Behaviour* owner, Routine r) {
    MainThread::Check("StartCoroutine");
    if (!r.valid()) return {};
    if (IsNone(owner) || !owner->gameObject()->activeInHierarchy_ || owner->gameObject()->sceneHandle_ == 0) {
        Debug::LogError("Coroutine couldn't be started because the the game object '" +
                            (owner ? owner->gameObject()->name() : std::string()) + "' is inactive!",
                        owner);
        return {};
    }
    auto s = std::make_shared<RoutineState>();
    s->handle = r.release();
    s->owner = owner;
    s->ownerAlive = owner->aliveToken();
    s->handle.promise().state = s.get();
    routines_.push_back(s);
    Resume(s);
    return Coroutine(s);
}

std::shared_ptr<RoutineState> World::StartNested(RoutineState* parent, Routine r) {
    if (!r.valid() || !parent) return {};
    auto s = std::make_shared<RoutineState>();
    s->handle = r.release();
    s->owner = parent->owner;
    s->ownerAlive = parent->ownerAlive;
    s->handle.promise().state = s.get();
    routines_.push_back(s);
    Resume(s);
    return s;
}

bool World::Resume(const std::shared_ptr<RoutineState>& s) {
    if (s->finished || !s->handle) return false;
    auto& p = s->handle.promise();
    p.wait = RoutineWait{};
    s->running = true;
    s->resumePass = resumePass_;
    s->handle.resume();
    s->running = false;
    s->startFrame = frame_;
    if (p.error) {
        try {
            std::rethrow_exception(p.error);
        } catch (const std::exception& e) {
            Debug::Write(LogType::Exception, std::string("Routine of '") + s->owner->gameObject()->name() + "': " + e.what(),
                         *s->ownerAlive ? s->owner : nullptr);
        } catch (...) {
            Debug::Write(LogType::Exception, "Routine failed", nullptr);
        }
        s->finished = true;
    }
    const bool completed = s->handle.done() && !s->stopRequested;
    if (s->handle.done() || s->stopRequested) s->finished = true;
    if (s->finished) Finish(*s);
    // A routine waiting for this one goes on in the same pass, not a frame later.
    if (completed) ResumeWaitersOf(s.get());
    return true;
}

void World::Finish(RoutineState& s) {
    s.finished = true;
    if (!s.handle) return;
    // A nested routine is part of the one that awaits it and ends with it.
    std::shared_ptr<RoutineState> nested;
    const RoutineWait& w = s.handle.promise().wait;
    if (w.kind == RoutineWait::Kind::Routine && w.nested) nested = w.child;
    s.handle.destroy();
    s.handle = {};
    if (nested) StopRoutine(Coroutine(nested));
}

void World::ResumeWaitersOf(const RoutineState* child) {
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        auto w = routines_[i];
        if (w->finished || w->running || !w->handle || !*w->ownerAlive) continue;
        const RoutineWait& wait = w->handle.promise().wait;
        if (wait.kind == RoutineWait::Kind::Routine && wait.child.get() == child) Resume(w);
    }
}

void World::ResumeRoutines(RoutineWait::Kind phase) {
    ++resumePass_;
    const std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n && i < routines_.size(); ++i) {
        auto s = routines_[i];
        if (s->finished || s->resumePass == resumePass_) continue;
        if (!*s->ownerAlive) {
            StopRoutine(Coroutine(s));
            continue;
        }
        const RoutineWait& w = s->handle.promise().wait;
        bool ready = false;
        using K = RoutineWait::Kind;
        if (phase == K::FixedStep) {
            ready = w.kind == K::FixedStep;
        } else if (phase == K::EndOfFrame) {
            ready = w.kind == K::EndOfFrame;
        } else if (s->startFrame < frame_) {
            switch (w.kind) {
                case K::NextFrame: case K::None: ready = true; break;
                case K::Seconds: ready = Time::time >= w.until; break;
                case K::RealSeconds: ready = Time::unscaledTime >= w.until; break;
                case K::Until: {
                    bool ok = false;
                    try {
                        ok = w.predicate ? w.predicate() : true;
                    } catch (const std::exception& e) {
                        Debug::Write(LogType::Exception, e.what(), s->owner);
                        StopRoutine(Coroutine(s));
                    }
                    ready = ok && !s->finished;
                    break;
                }
                case K::Routine: ready = !w.child || w.child->finished; break;
                case K::Async: ready = !w.op || w.op->isDone; break;
                default: break;
            }
        }
        if (ready) Resume(s);
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const std::shared_ptr<RoutineState>& s) { return s->finished; }),
                    routines_.end());
}

void World::StopRoutine(const Coroutine& c) {
    MainThread::Check("StopCoroutine");
    auto& s = c.state();
    if (!s || s->finished) return;
    s->stopRequested = true;
    if (!s->running) Finish(*s);
}

void World::StopRoutines(Behaviour* owner) {
    for (std::size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i]->owner == owner) StopRoutine(Coroutine(routines_[i]));
}

void World::AddInvoke(Behaviour* owner, const std::string& name, std::function<void()> fn, float delay, float rate) {
    MainThread::Check("Invoke");
    if (IsNone(owner)) return;
    invokes_.push_back(InvokeEntry{owner, owner->aliveToken(), name, std::move(fn), Time::time + std::max(0.0f, delay),
                                   rate});
}

void World::CancelInvokes(const Behaviour* owner, const std::string* name) {
    MainThread::Check("CancelInvoke");
    for (auto& e : invokes_)
        if (e.owner == owner && (!name || e.name == *name)) e.cancelled = true;
}

bool World::IsInvoking(const Behaviour* owner, const std::string& name) const {
    for (auto& e : invokes_)
        if (!e.cancelled && e.owner == owner && e.name == name && *e.alive) return true;
    return false;
}

void World::RunInvokes() {
    const std::size_t n = invokes_.size();
    for (std::size_t i = 0; i < n && i < invokes_.size(); ++i) {
        int calls = 0;
        while (!invokes_[i].cancelled && *invokes_[i].alive && Time::time >= invokes_[i].next &&
               calls < kMaxInvokesPerFrame) {
            Behaviour* owner = invokes_[i].owner;
            auto fn = invokes_[i].fn;  // the call may add invokes and move the vector
            if (invokes_[i].rate > 0) invokes_[i].next += invokes_[i].rate;
            else invokes_[i].cancelled = true;
            ++calls;
            if (owner->gameObject()->activeInHierarchy_)
                Guard(owner, "Invoke", [&] { fn(); });
        }
        if (invokes_[i].rate > 0 && calls == kMaxInvokesPerFrame && Time::time >= invokes_[i].next)
            invokes_[i].next = Time::time + invokes_[i].rate;  // drop what the cap left over
    }
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(),
                                  [](const InvokeEntry& e) { return e.cancelled || !*e.alive; }),
                   invokes_.end());
}

// ---------------------------------------------------------------- scenes

int World::RegisterScene(const std::string& name, SceneManager::Builder b) {
    MainThread::Check("SceneManager::RegisterScene");
    for (std::size_t i = 0; i < registered_.size(); ++i)
        if (registered_[i].name == name) {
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

void World::RequestLoad(int buildIndex) {
    MainThread::Check("SceneManager::LoadScene"); requestedLoad_ = buildIndex; }

std::shared_ptr<AsyncOperation> World::RequestLoadAsync(int buildIndex) {
    MainThread::Check("SceneManager::LoadSceneAsync");
    auto op = std::make_shared<AsyncOperation>();
    op->buildIndex = buildIndex;
    asyncLoads_.push_back(op);
    return op;
}

void World::StepAsyncLoads() {
    for (std::size_t i = 0; i < asyncLoads_.size();) {
        auto op = asyncLoads_[i];
        if (op->progress < 0.9f) {
            op->progress = std::min(0.9f, op->progress + kAsyncProgressPerFrame);
            ++i;
        } else if (op->allowSceneActivation) {
            asyncLoads_.erase(asyncLoads_.begin() + static_cast<std::ptrdiff_t>(i));
            DoLoad(op->buildIndex);
            op->progress = 1.0f;
            op->isDone = true;
        } else {
            ++i;
        }
    }
}

void World::LoadNow(int buildIndex) {
    MainThread::Check("SceneManager::LoadSceneNow"); DoLoad(buildIndex); }

void World::UnloadScene(int handle) {
    auto roots = SceneRoots(handle);
    for (GameObject* go : roots) {
        if (IsNone(go)) continue;
        DestroyAndFreeTree(go);
    }
    roots_.erase(handle);
    scenes_.erase(handle);
}

void World::DoLoad(int buildIndex) {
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
    scenes_[h].loaded = true;
    RunAwakePass(ctx.pending);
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
    std::stable_sort(v.begin(), v.end(),
                     [](const Behaviour* a, const Behaviour* b) { return a->executionOrder() < b->executionOrder(); });
    return {v.begin(), v.end()};
}

void World::SendPause(bool paused) {
    MainThread::Check("Application::Pause");
    paused_ = paused;
    for (auto& r : MessageTargets(FindObjectsOfType<Behaviour>(true)))
        if (Behaviour* b = r.get(); b && b->awoken_ && b->gameObject()->activeInHierarchy_)
            Guard(b, "OnApplicationPause", [&] { b->OnApplicationPause(paused); });
    if (paused) PlayerPrefs::Save();
}

void World::SendQuit() {
    MainThread::Check("Application::Quit");
    for (auto& r : MessageTargets(FindObjectsOfType<Behaviour>(true)))
        if (Behaviour* b = r.get(); b && b->awoken_ && b->gameObject()->activeInHierarchy_)
            Guard(b, "OnApplicationQuit", [&] { b->OnApplicationQuit(); });
    PlayerPrefs::Save();
    quitRequested_ = true;
}

}  // namespace engine
