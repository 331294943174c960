#include "game/cargo/BAR.h"

#include <algorithm>
#include <cstdint>

#include "engine/prefs/PlayerPrefs.h"
#include "game/cargo/ActivateAnimator.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/TruckAttach.h"

using namespace engine;

namespace {

bool RootIsPlayer(const TruckAttach* t) {
    static const std::string player = "CarPlayer";  // asked by every trailer every frame: made once
    return t->transform()->root()->gameObject()->CompareTag(player);
}

// A truck whose hitch can run the check: active, enabled, under a "CarPlayer" root.
// Every trailer asks about the same truck every frame: the answer is kept with
// the engine's counts of what it depends on, and worked out again when one of
// them moved or another truck is asked about (the truck is held by a handle,
// so that a new one made where a freed one stood is another truck).
struct UsableAnswer {
    Ref<TruckAttach> truck;
    std::uint64_t enabled = 0, state = 0, tree = 0;
    bool usable = false;
};
UsableAnswer g_usable;

[[gnu::noinline]] bool WorkOutUsable(TruckAttach* t) {
    g_usable.truck = t;
    g_usable.enabled = Behaviour::EnabledChanges();
    g_usable.state = GameObject::StateChanges();
    g_usable.tree = Transform::HierarchyChanges();
    g_usable.usable = t->isActiveAndEnabled() && RootIsPlayer(t);
    return g_usable.usable;
}

// Whether the answer kept is for `t` and still the one it would get.
inline bool AnswerHolds(const TruckAttach* t) {
    return g_usable.truck.get() == t && g_usable.enabled == Behaviour::EnabledChanges() &&
           g_usable.state == GameObject::StateChanges() && g_usable.tree == Transform::HierarchyChanges();
}

// Whether the answer kept for `t` holds and says usable.
inline bool KnownUsable(const TruckAttach* t) { return AnswerHolds(t) && g_usable.usable; }

inline bool Usable(TruckAttach* t) {
    if (!t) return false;
    return AnswerHolds(t) ? g_usable.usable : WorkOutUsable(t);
}

// The truck's hitch point: its "AT" as it keeps it, else the first "AT" under its
// root, which every trailer looks for every frame while the truck can take one.
// What the search found is kept while no parent, order of children or name
// changed anywhere and no object was made (one at the same place as a freed
// root would hold another tree).
Transform* TruckPoint(const TruckAttach* truck) {
    if (Transform* at = truck->AT.get()) return at;
    Transform* root = truck->transform()->root();
    struct Found {
        const Transform* root = nullptr;
        std::uint64_t tree = 0, names = 0, added = 0;
        Ref<Transform> point;
    };
    static Found kept;
    const std::uint64_t tree = Transform::HierarchyChanges(), names = Object::NameChanges(),
                        added = World::Get().componentsAdded();
    if (kept.root != root || kept.tree != tree || kept.names != names || kept.added != added) {
        static const std::string name = TruckAttach::TruckAttachPointName;
        kept = Found{root, tree, names, added, root->FindDeep(name)};
    }
    return kept.point.get();
}

// The repair flag as the preferences hold it: every trailer asks for it every frame.
PrefIntReader g_repairFlag(TruckAttach::DetachedAtRepairKey, 0);
// Whether the flag was clear at its last read, and the count of preference
// changes then: while the count holds, the quiet frame knows the answer
// without a call.
struct RepairSeen {
    std::uint64_t changes = UINT64_MAX;
    bool clear = false;
};
RepairSeen g_repairSeen;
bool DetachedAtRepair() {
    const std::uint64_t changes = PlayerPrefs::Changes();
    const bool set = g_repairFlag.Get() == 1;
    g_repairSeen = RepairSeen{changes, !set};
    return set;
}
inline bool KnownClearOfRepair() { return g_repairSeen.clear && g_repairSeen.changes == PlayerPrefs::Changes(); }

}  // namespace

void BAR::Awake() {
    CacheCanvasInitialStates();
    CacheExternalObjectInitialStates();
}

// True on the frames where the step would change nothing and log nothing:
// the restore is running, or the trailer is hitched and knows it, or the
// truck can run the check but takes no trailer now and the diagnostic is not
// due. Nearly every parked trailer's frame is the last; it reads the same
// things the step reads first, and calls nothing, so that it is short.
[[gnu::always_inline]] inline bool BAR::NothingToDo() const {
    if (CargoManager* manager = CargoManager::Instance.get(); manager && manager->restoreRunning) return true;
    if (!KnownClearOfRepair()) return false;
    const TruckAttach* published = TruckAttach::ins.get();
    if (published && published->attachedCargo == this) return attached;
    if (attached) return true;
    return published && !published->at && KnownUsable(published) && Time::unscaledTime < nextDiagnosticTime;
}

void BAR::Update() {
    if (NothingToDo()) return;
    Step();
}

void BAR::Step() {
    // Until the mission restore has dealt with this trailer, it stands at its
    // place in the freshly loaded scene: a truck spawned at its saved pose next
    // to it must not hitch it by hand and start a new mission. The restore
    // still acts on it: it re-hitches the mission trailer, and moves a parked
    // one that the truck now covers off to a free place beside it.
    if (CargoManager* manager = CargoManager::Instance.get(); manager && manager->restoreRunning) return;

    const bool repairDetached = DetachedAtRepair();
    TruckAttach* published = TruckAttach::ins.get();
    if (!repairDetached) {
        if (published && published->attachedCargo == this) {
            attached = true;
            return;
        }
        if (attached) return;
        // The frame of nearly every parked trailer: the published truck can
        // run the check but takes no trailer now, and the check ends with its
        // diagnostic (due at most every 2 s).
        if (published && !published->at && Usable(published)) {
            if (!(Time::unscaledTime < nextDiagnosticTime)) DiagnoseDisarmed();
            return;
        }
    }
    Check(repairDetached, published);
}

void BAR::DiagnoseDisarmed() {
    // Logged by every parked trailer every 2 s while the truck is hitched.
    LogDiagnostic([] { return std::string("TruckAttach.at is false and trailer is not marked detached-at-repair."); });
}

void BAR::Check(bool repairDetached, TruckAttach* published) {
    if (repairDetached) {
        // The trailer was left at a repair station: whatever the truck still
        // records is stale, and the truck may take any trailer again.
        attached = false;
        if (published && published->attachedCargo == this) {
            published->attachedCargo = nullptr;
            published->at = true;
            Debug::Log("[BAR] Cleared stale TruckAttach reference after repair: " + name(), gameObject());
        }
    }

    TruckAttach* truck = published;
    if (!Usable(truck)) {
        truck = nullptr;
        for (TruckAttach* t : FindObjectsOfType<TruckAttach>(false)) {
            if (Usable(t)) {
                truck = t;
                TruckAttach::ins = t;
                break;
            }
        }
    }
    if (!truck) {
        LogDiagnostic([] { return std::string("No active TruckAttach found; hitch check cannot run."); });
        return;
    }
    if (!truck->at && !repairDetached) {
        DiagnoseDisarmed();
        return;
    }

    Transform* truckPoint = TruckPoint(truck);
    Transform* trailerPoint = TrailerPoint();

    const Vector3 from = truckPoint ? truckPoint->position() : truck->transform()->position();
    const Vector3 to = trailerPoint ? trailerPoint->position() : transform()->position();
    r = math::Distance(from, to);

    LogDiagnostic([&] {
        return "Checking hitch. Trailer=" + name() + ", distance=" + fmt::Fixed(r, 2) + ", range=" + fmt::Float(range) +
               ", repairDetached=" + fmt::Bool(repairDetached) + ", truck.at=" + fmt::Bool(truck->at) +
               ", attached=" + fmt::Bool(attached) + ", truckAT=" + fmt::Bool(truckPoint != nullptr) +
               ", trailerPoint=" + fmt::Bool(trailerPoint != nullptr);
    });

    if (r > range) return;
    if (repairDetached) truck->at = true;
    truck->At(this);

    if (truck->attachedCargo == this) {
        attached = true;
        ResetTrailerUIAndJacks();
        onAttached.Invoke();
        Debug::Log("[BAR] Trailer successfully attached: " + name(), gameObject());
    }
}

Transform* BAR::TrailerPoint() {
    // Asked by every trailer every frame while the truck may take one: the
    // search of the trailer's tree is made again only after a change that can
    // alter what it finds (a freed point leaves its parent, which counts too).
    const std::uint64_t tree = Transform::HierarchyChanges(), names = Object::NameChanges();
    if (!pointKnown_ || pointTree_ != tree || pointNames_ != names) {
        static const std::string name = TruckAttach::TrailerAttachPointName;
        point_ = transform()->root()->FindDeep(name);
        pointKnown_ = true;
        pointTree_ = tree;
        pointNames_ = names;
    }
    return point_.get();
}

void BAR::RestoreAttachedState() { attached = true; }

void BAR::ResetAttachedState() {
    attached = false;
    ResetTrailerUIAndJacks();
}

void BAR::ResetTrailerUIAndJacks() {
    if (canvasRoot) {
        if (!canvasTransforms || !canvasInitialStates) CacheCanvasInitialStates();
        if (canvasTransforms && canvasInitialStates) {
            const std::size_t n = std::min(canvasTransforms->size(), canvasInitialStates->size());
            for (std::size_t i = 0; i < n; ++i)
                if (Transform* t = (*canvasTransforms)[i].get()) t->gameObject()->SetActive((*canvasInitialStates)[i]);
        }
    }
    if (objectsToReset) {
        if (!externalObjectInitialStates || externalObjectInitialStates->size() != objectsToReset->size())
            CacheExternalObjectInitialStates();
        for (std::size_t i = 0; i < objectsToReset->size(); ++i)
            if (GameObject* go = (*objectsToReset)[i].get()) go->SetActive((*externalObjectInitialStates)[i]);
    }
    for (auto& jack : jackAnimators)
        if (ActivateAnimator* a = jack.get()) a->ResetToInitialState();
}

void BAR::instans(GameObject* g) {
    if (IsNone(g)) return;
    GameObject* copy = Instantiate(g, g->transform()->position(), g->transform()->rotation());
    if (copy) copy->SetActive(true);
}

void BAR::CacheCanvasInitialStates() {
    GameObject* root = canvasRoot.get();
    if (!root) return;
    std::vector<Ref<Transform>> transforms;
    std::vector<bool> states;
    for (Transform* t : root->GetComponentsInChildren<Transform>(true)) {
        transforms.emplace_back(t);
        states.push_back(t->gameObject()->activeSelf());
    }
    canvasTransforms = std::move(transforms);
    canvasInitialStates = std::move(states);
}

void BAR::CacheExternalObjectInitialStates() {
    if (!objectsToReset) return;
    std::vector<bool> states;
    states.reserve(objectsToReset->size());
    for (auto& o : *objectsToReset) states.push_back(o ? o->activeSelf() : false);
    externalObjectInitialStates = std::move(states);
}

bool BAR::DiagnosticDue() {
    const double now = Time::unscaledTime;
    if (now < nextDiagnosticTime) return false;
    nextDiagnosticTime = static_cast<float>(now + 2.0);
    return true;
}

void BAR::WriteDiagnostic(const std::string& message) { Debug::Log("[BAR] " + message, gameObject()); }
