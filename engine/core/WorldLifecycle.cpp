// Objects and components in the world: creation, waking, activation, templates,
// instantiation and destruction.
#include "engine/core/World.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/Debug.h"
#include "engine/core/Guarded.h"
#include "engine/core/Time.h"

namespace engine {

// ---------------------------------------------------------------- objects

void World::OnObjectCreated(GameObject* go) {
    MainThread::Check("World::OnObjectCreated");
    // The index is read before the push, so it names the slot about to be filled: with 5 entries
    // the new object gets 5. FreeTree empties slots without shifting the later ones, so stored
    // indices hold until Compact rebuilds them.
    objectIndex_[go] = objects_.size();
    objects_.emplace_back(go);
    AddRoot(go);
}

namespace {
// Ids grow with creation: a tag's list is kept sorted by id, i.e. in creation order.
std::vector<GameObject*>::iterator TaggedAt(std::vector<GameObject*>& v, const GameObject* go) {
    // Gives the first entry whose id is not below the object's. With ids 3, 7, 9, id 7 yields its
    // own entry, while an absent id 8 yields the place before 9, so a caller looking for the
    // object must still compare the pointer.
    return std::lower_bound(v.begin(), v.end(), go->GetInstanceID(),
                            [](const GameObject* g, std::int64_t id) { return g->GetInstanceID() < id; });
}
}  // namespace

void World::OnTagChanged(GameObject* go, const std::string& oldTag) {
    MainThread::Check("GameObject::SetTag");
    // tag_ already holds the new tag here, which is why the old one is passed in. Untagged objects
    // are kept in no list, so either half of the move can drop out.
    if (oldTag != GameObject::kUntagged) Untag(go, oldTag);
    if (go->tag_ == GameObject::kUntagged) return;
    auto& v = tagged_[go->tag_];
    v.insert(TaggedAt(v, go), go);
}

void World::Untag(GameObject* go, const std::string& tag) {
    auto it = tagged_.find(tag);
    if (it == tagged_.end()) return;
    auto& v = it->second;
    const auto at = TaggedAt(v, go);
    // The search may land on a neighbour when the object is not listed, and erasing without this
    // comparison would drop the wrong object.
    if (at != v.end() && *at == go) v.erase(at);
}

// Roots are filed under the object's current scene handle, so RemoveRoot has to run before that
// handle changes and AddRoot after it.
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
        // The handles of the whole subtree change together. An object that loses its parent skips
        // this and becomes a root of the scene it was already in.
        if (newScene != oldScene) SetSceneOfTree(go, newScene);
    } else {
        AddRoot(go);
    }
    // A root has nothing above it to switch it off, so its own activeSelf_ alone decides.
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
    // The callbacks below may destroy this very object, so self is tested again before go is used
    // after them.
    const Ref<GameObject> self(go);
    const bool now = go->activeSelf_ && parentActive;
    if (now != go->activeInHierarchy_) {
        go->activeInHierarchy_ = now;
        ++GameObject::stateChanges_;
        // Outside a scene, or while one is being built, just the flags change and no callback
        // runs. Components queued during a build are woken later by RunAwakePass.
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
            // Routines are stopped in a second pass, after the OnDisable calls, so one started
            // inside OnDisable is stopped too. The state is read again because a callback may have
            // reactivated the object.
            if (!now && !go->activeInHierarchy_) {
                for (const Ref<Component>& r : ComponentsOf(go))
                    if (auto* b = dynamic_cast<Behaviour*>(r.get())) StopRoutines(b);
            }
        }
    }
    if (!self) return;
    // Children are copied first because their callbacks may reparent or destroy siblings. A child
    // that has left this parent by its turn is skipped, and the current flag is passed down
    // instead of the earlier result, in case a callback flipped it.
    std::vector<Ref<GameObject>> children;
    for (Transform* c : go->transform_->children()) children.emplace_back(c->gameObject());
    for (const Ref<GameObject>& c : children)
        if (c && self && c->transform_->parent() == go->transform_) SetHierarchyActive(c.get(), go->activeInHierarchy_);
}

void World::OnComponentAdded(Component* c) {
    MainThread::Check("GameObject::AddComponent");
    Register(c);
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        b->seq_ = ++seq_;
        // pendingAdds_ holds plain pointers, so FreeTree and FreeComponent must take a behaviour
        // out before it is freed.
        if (c->gameObject()->sceneHandle_ != 0) pendingAdds_.push_back(b);
    }
    // During a build the component waits in the innermost context, so Awake does not run on a
    // half-built object. Whoever pushed that context decides what becomes of the list.
    if (!buildStack_.empty()) {
        buildStack_.back().pending.push_back(c);
        return;
    }
    if (c->gameObject()->sceneHandle_ != 0) WakeComponent(c);
}

void World::WakeComponent(Component* c) {
    GameObject* go = c->gameObject();
    // A component on an inactive object stays unwoken here; SetHierarchyActive calls this again
    // once the object becomes active.
    if (go->sceneHandle_ == 0 || !go->activeInHierarchy_ || c->markedForDestroy_) return;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (!b->awoken_) {
            // Set before the call, so an Awake that leads back here, for instance by toggling its
            // own object, does not run a second time.
            b->awoken_ = true;
            ++GameObject::stateChanges_;
            CallGuarded(b, "Awake", [&] { b->Awake(); });
        }
        // enabled_ is read after Awake, so a behaviour that switches itself off there gets no
        // OnEnable.
        RefreshEnabled(b);
    } else {
        RefreshWorld(c);
    }
}

void World::OnBehaviourEnabledChanged(Behaviour* b) {
    MainThread::Check("Behaviour::SetEnabled");
    // The changed enabled_ flag is enough in these cases, since waking the behaviour later reads
    // it through RefreshEnabled.
    if (b->gameObject()->sceneHandle_ == 0 || building()) return;
    RefreshEnabled(b);
}

void World::RefreshEnabled(Behaviour* b) {
    GameObject* go = b->gameObject();
    // enableCalled_ records which callback came last, so only a change of this result triggers
    // one. Repeated calls with the same state do nothing, and OnEnable and OnDisable alternate.
    const bool want = b->awoken_ && b->enabled_ && go->activeInHierarchy_ && go->sceneHandle_ != 0;
    if (want && !b->enableCalled_) {
        b->enableCalled_ = true;
        RelistRuns(b);
        // The component enters the running world before OnEnable and leaves it after OnDisable, so
        // both callbacks find it still in place.
        RefreshWorld(b);
        CallGuarded(b, "OnEnable", [&] { b->OnEnable(); });
        // enableCalled_ is tested again because OnEnable may have disabled the behaviour.
        // startQueued_ keeps a quick off-and-on from queueing it twice.
        if (!b->started_ && !b->startQueued_ && b->enableCalled_) {
            b->startQueued_ = true;
            pendingStarts_.emplace_back(b);
        }
    } else if (!want && b->enableCalled_) {
        b->enableCalled_ = false;
        RelistRuns(b);
        CallGuarded(b, "OnDisable", [&] { b->OnDisable(); });
        RefreshWorld(b);
    }
}

void World::RefreshWorld(Component* c) {
    GameObject* go = c->gameObject();
    // The destroy mark forces the result to false, which is how Disarm takes a component out of
    // the world even while its object is still active.
    bool want = go->sceneHandle_ != 0 && go->activeInHierarchy_ && !c->markedForDestroy_;
    if (auto* b = dynamic_cast<Behaviour*>(c)) want = want && b->enabled_ && b->awoken_;
    if (want == c->worldEnabled_) return;
    // Stored before the callback, so a nested refresh compares against the new state and does not
    // repeat the call.
    c->worldEnabled_ = want;
    if (want) CallGuarded(c, "OnWorldEnable", [&] { c->OnWorldEnable(); });
    else CallGuarded(c, "OnWorldDisable", [&] { c->OnWorldDisable(); });
}

void World::RunAwakePass(std::vector<Component*>& pending) {
    // The engine's own components (bodies, shapes) are ready before any behaviour
    // wakes; behaviours wake in execution order, ties in the order they were added.
    // Some may have gone already.
    std::vector<Ref<Component>> refs(pending.begin(), pending.end());
    // Pairs compare by their first number, then the second: an engine component is {0, 0}, a
    // behaviour with order -10 is {1, -10} and one with order 5 is {1, 5}. Even a negative order
    // therefore wakes after the engine's components. Components already gone sort to the front and
    // are skipped.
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
    // A template that has since been destroyed leaves an empty reference, and is then built again
    // with the factory passed in. Otherwise that factory goes unused.
    if (it != templates_.end() && it->second) return it->second.get();
    // Scene handle 0 keeps a template out of every scene. Its components collect in this context
    // and the list is dropped with it, so building a template runs no Awake for them.
    buildStack_.push_back(BuildContext{0, {}});
    GameObject* root = nullptr;
    try {
        root = factory();
    } catch (...) {
        // A context left on the stack after a throw would make OnComponentAdded queue later
        // components into it instead of waking them.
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
    // A clone is made by running the factory again, not by copying the original, so apart from the
    // name, changes made to the original since it was built do not carry over. The clone shares
    // the factory and can be instantiated in turn.
    auto factory = original->factory_;
    if (!factory) {
        Debug::LogError("Instantiate: '" + original->name() + "' was not built from a template", original);
        return nullptr;
    }
    // The clone is built directly in its parent's scene. Under a template parent that is 0, and
    // WakeComponent then leaves it asleep.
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
    // Name, parent and pose are set ahead of the awake pass, so Awake sees them. The pose comes
    // after parenting and thus overrides whatever keepWorld chose; it applies only when both
    // position and rotation are given.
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
    // The whole tree moves, even when a child is passed in, since a tree shares one scene handle.
    GameObject* root = go->transform_->root()->gameObject();
    if (root->sceneHandle_ == kKeptSceneHandle) return;
    // Order matters: the root leaves the old scene's list while its handle still names that scene.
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
        // The alive token is stored beside the pointer because the object may be gone when the
        // time comes. At time 10 a delay of 2.5 falls due at 12.5; a zero or negative delay goes
        // to the queue below.
        delayedDestroys_.push_back(Delayed{o, o->aliveToken(), Time::time + delay});
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(o)) {
        // The mark also serves as a duplicate check, so a second Destroy before the queue is
        // processed adds nothing. The callbacks and the freeing wait for ProcessDestroys.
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
        // This runs the callbacks and frees the tree before returning, so the caller's pointer
        // must not be used afterwards.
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
    // Teardown callbacks for the whole tree finish before FreeTree starts, so OnDestroy can still
    // reach objects elsewhere in the tree that no callback has freed.
    DestroyTree(go);
    if (keep) FreeTree(go);  // a callback may have freed it already
}

void World::ProcessDestroys() {
    for (std::size_t i = 0; i < delayedDestroys_.size();) {
        if (Time::time >= delayedDestroys_[i].at) {
            // Copied before the erase, which moves the next entry into slot i; the index therefore
            // stays put. Destroy without a delay queues the object for the loop below, so it goes
            // in this same call.
            Delayed d = delayedDestroys_[i];
            delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<std::ptrdiff_t>(i));
            if (*d.alive) Destroy(d.o);
        } else {
            ++i;
        }
    }
    // Walked by index with the size read again on each turn, because callbacks may call Destroy
    // and grow the vector. Those additions are handled in this call too.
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
            RelistRuns(b);
            CallGuarded(b, "OnDisable", [&] { b->OnDisable(); });
        }
        // Comes after OnDisable, so routines started in that callback are stopped as well.
        StopRoutines(b);
        CancelInvokes(b, nullptr);
    }
    // Must precede RefreshWorld, which reads the mark to decide that the component leaves the
    // world.
    c->markedForDestroy_ = true;
    RefreshWorld(c);
}

void World::Bury(Component* c) {
    if (c->buried_) return;
    // Set first, so a destroy issued from inside OnDestroy does not run it again. A behaviour that
    // never woke is marked buried without a callback.
    c->buried_ = true;
    if (auto* b = dynamic_cast<Behaviour*>(c); b && b->awoken_) CallGuarded(b, "OnDestroy", [&] { b->OnDestroy(); });
}

void World::Release(Component* c) {
    // Unlike OnDestroy, this stage does not depend on having woken, so components of templates and
    // inactive objects get it too.
    if (c->released_) return;
    c->released_ = true;
    CallGuarded(c, "OnWorldDestroy", [&] { c->OnWorldDestroy(); });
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
        // Children are pushed in reverse so that they pop in sibling order. For A with children B
        // and C, and D under B, the tree comes out as A, B, D, C.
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
    // Collecting the behaviours first lets pendingAdds_ be swept once for the whole tree instead
    // of once for each behaviour.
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
    // A tree is held either by its parent's child list or by the scene's root list, and has to
    // leave that one before it is freed.
    if (t->parent()) t->DetachFromParent();
    else RemoveRoot(root);
    for (GameObject* g : tree) {
        for (auto& c : g->components_) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) gone.insert(b);
            Unregister(c.get());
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
        // Untag finds the entry through the object's id, so it must run while the object still
        // exists.
        if (g->tag_ != GameObject::kUntagged) Untag(g, g->tag_);
        auto it = objectIndex_.find(g);
        if (it != objectIndex_.end()) {
            // The slot stays behind empty, which keeps the indices of later objects valid;
            // deadObjects_ counts such slots for Compact.
            objects_[it->second].reset();  // frees the object and its components
            objectIndex_.erase(it);
            ++deadObjects_;
        }
    }
}

void World::FreeComponent(Component* c) {
    const Ref<Component> keep(c);
    Disarm(c);
    // Any of the three stages may run a callback that frees this component, so the reference is
    // tested before each further use.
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
            Unregister(c);
            c->MarkDead();
            // The component goes with its entry and the iterator is no longer valid, so the loop
            // ends here.
            v.erase(it);
            break;
        }
}

void World::Compact() {
    if (listsDirty_) {
        // Entries whose behaviour is null are swept out together here. This shifts the lists, so
        // it must not run while one of them is being walked.
        for (auto* list : {&fixedList_, &updateList_, &lateList_, &guiList_})
            list->erase(std::remove_if(list->begin(), list->end(), [](const Entry& e) { return e.b == nullptr; }),
                        list->end());
        listsDirty_ = false;
        ++listChanges_;
    }
    // Rebuilding pays only when over 64 slots are empty and they make up more than half: with 200
    // slots, 100 empty ones are left alone and 101 trigger it.
    if (deadObjects_ > 64 && deadObjects_ * 2 > objects_.size()) {
        std::vector<std::unique_ptr<GameObject>> kept;
        kept.reserve(objects_.size() - deadObjects_);
        for (auto& g : objects_)
            if (g) kept.push_back(std::move(g));
        objects_ = std::move(kept);
        objectIndex_.clear();
        // The survivors keep their order but have moved, so every stored index is worked out
        // again.
        for (std::size_t i = 0; i < objects_.size(); ++i) objectIndex_[objects_[i].get()] = i;
        deadObjects_ = 0;
    }
}

}  // namespace engine
