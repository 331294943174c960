// The frame: its phases in the order of kFrameOrder, the fixed steps, and the
// per-frame callback lists kept in execution order.
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

#include "engine/core/Guarded.h"
#include "engine/core/Time.h"

namespace engine {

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
    ++listChanges_;
    for (auto* list : {&fixedList_, &updateList_, &lateList_, &guiList_}) {
        list->erase(std::remove_if(list->begin(), list->end(), [](const Entry& e) { return e.b == nullptr; }),
                    list->end());
        for (Entry& e : *list) e.order = e.b->order_;
        std::sort(list->begin(), list->end(), [](const Entry& a, const Entry& b) {
            return a.order != b.order ? a.order < b.order : a.seq < b.seq;
        });
    }
}

// ---------------------------------------------------------------- frame

namespace {
// The phase lists are sorted by execution order, then creation.
bool EntryBefore(int orderA, std::int64_t seqA, int orderB, std::int64_t seqB) {
    return orderA != orderB ? orderA < orderB : seqA < seqB;
}
}  // namespace

template <class Fn>
void World::ForEachEntry(const Behaviour* b, Fn&& fn) {
    // Entries keep their keys when cleared, so a freed behaviour is found by binary search.
    const std::uint32_t bits[] = {callbacks::FixedUpdate, callbacks::Update, callbacks::LateUpdate, callbacks::OnGUI};
    std::vector<Entry>* lists[] = {&fixedList_, &updateList_, &lateList_, &guiList_};
    for (int i = 0; i < 4; ++i) {
        if (!(b->callbacks_ & bits[i])) continue;
        auto& v = *lists[i];
        auto it = std::lower_bound(v.begin(), v.end(), b, [](const Entry& e, const Behaviour* x) {
            return EntryBefore(e.order, e.seq, x->order_, x->seq_);
        });
        if (it != v.end() && it->b == b) fn(*it);
    }
}

void World::Unlist(const Behaviour* b) {
    ForEachEntry(b, [this](Entry& e) {
        e.b = nullptr;
        e.runs = false;
        listsDirty_ = true;
        ++listChanges_;
    });
}

void World::RelistRuns(const Behaviour* b) {
    const bool runs = b->started_ && b->enableCalled_;
    ForEachEntry(b, [this, runs](Entry& e) {
        e.runs = runs;
        ++listChanges_;
    });
}

void World::FlushPendingAdds() {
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
            if (b->callbacks_ & bits[i]) v.push_back(Entry{b, b->seq_, b->order_, b->started_ && b->enableCalled_});
        if (v.size() == mid) continue;
        ++listChanges_;
        // Merging keeps a large batch (a scene load) at n log n instead of one insertion each.
        std::sort(v.begin() + static_cast<std::ptrdiff_t>(mid), v.end(), before);
        std::inplace_merge(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end(), before);
    }
}

void World::FlushPendingStarts() {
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
        RelistRuns(b);
        CallGuarded(b, "Start", [&] { b->Start(); });
    }
}

void World::ListRunners(const std::vector<Entry>& list, Runners& runners) const {
    runners.items.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].runs) runners.items.push_back(Runner{list[i].b, static_cast<std::uint32_t>(i)});
    runners.version = listChanges_;
}

template <class Fn>
void World::RunPhase(std::vector<Entry>& list, Runners& runners, std::string_view what, Fn&& fn) {
    if (runners.version != listChanges_) ListRunners(list, runners);
    inPhase_ = true;
    const std::uint64_t seen = listChanges_;
    // Unchanged while no list changes: a change ends this walk before it reads them again.
    const Runner* r = runners.items.data();
    const Runner* const end = r + runners.items.size();
    for (; r != end; ++r) {
        Behaviour* const b = r->b;
        const std::size_t at = r->at;
        CallGuarded(b, what, [&] { fn(b); });
        if (listChanges_ != seen) {
            // The callback changed a list (switched a behaviour on or off,
            // destroyed one, reset the world): the rest of the phase reads the
            // entries themselves, as they are now.
            WalkPhase(list, at + 1, what, fn);
            break;
        }
    }
    inPhase_ = false;
}

template <class Fn>
void World::WalkPhase(std::vector<Entry>& list, std::size_t from, std::string_view what, Fn&& fn) {
    for (std::size_t i = from;; ++i) {
        // Read again for each entry: the list does not grow in a phase, but a
        // callback may empty it (a reset of the world).
        const Entry* const e = list.data() + i;
        if (!(e < std::to_address(list.end()))) break;
        if (!e->runs) continue;
        Behaviour* b = e->b;
        CallGuarded(b, what, [&] { fn(b); });
    }
}

template <FramePhase P>
[[gnu::always_inline]] inline void World::RunFramePhase(float dt) {
    switch (P) {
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
            CallModules(WorldModule::kReadInput, [](WorldModule* m) { m->OnReadInput(); });
            CallModules(WorldModule::kBeginFrame, [](WorldModule* m) { m->OnBeginFrame(); });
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
            RunPhase(updateList_, updateRunners_, "Update", [](Behaviour* b) { b->Update(); });
            break;
        case FramePhase::Routines:
            ResumeRoutines(RoutineWait::Kind::NextFrame);
            break;
        case FramePhase::TimedCalls:
            RunInvokes();
            break;
        case FramePhase::LateUpdate:
            FlushAdds();
            RunPhase(lateList_, lateRunners_, "LateUpdate", [](Behaviour* b) { b->LateUpdate(); });
            break;
        case FramePhase::GUI:
            CallModules(WorldModule::kBeginGUI, [](WorldModule* m) { m->OnBeginGUI(); });
            FlushAdds();
            RunPhase(guiList_, guiRunners_, "OnGUI", [](Behaviour* b) { b->OnGUI(); });
            CallModules(WorldModule::kEndGUI, [](WorldModule* m) { m->OnEndGUI(); });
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
            CallModules(WorldModule::kEndFrame, [](WorldModule* m) { m->OnEndFrame(); });
            Compact();
            break;
    }
}

template <std::size_t... I>
void World::RunFrameOrder(float dt, std::index_sequence<I...>) {
    ((phase_ = kFrameOrder[I], RunFramePhase<kFrameOrder[I]>(dt)), ...);
}

void World::Frame(float dt) {
    MainThread::Check("World::Frame");
    if (!(dt > 1e-6f)) dt = 1e-6f;
    RunFrameOrder(dt, std::make_index_sequence<std::size(kFrameOrder)>{});
    phase_ = FramePhase::EndFrame;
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
        RunPhase(fixedList_, fixedRunners_, "FixedUpdate", [](Behaviour* b) { b->FixedUpdate(); });
        CallModules(WorldModule::kPhysicsStep, [](WorldModule* m) { m->OnPhysicsStep(Time::fixedDeltaTime); });
        CallModules(WorldModule::kAfterPhysicsStep, [](WorldModule* m) { m->OnAfterPhysicsStep(); });
        ResumeRoutines(RoutineWait::Kind::FixedStep);
        Time::inFixedTimeStep = false;
        Time::deltaTime = scaled;
    }
}

void World::Run(float seconds, float dt) {
    const int frames = static_cast<int>(std::ceil(seconds / dt - 1e-6));
    for (int i = 0; i < frames; ++i) Frame(dt);
}

}  // namespace engine
