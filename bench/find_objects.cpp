// Searches by type in a large scene against the same searches in a small one,
// measured side by side in one run: the world keeps a registry of components
// by class, so a search costs what it returns, not what the scene holds.
//
// Counters (each a ratio, large scene over small scene, same three results):
//   ratio_all      FindObjectsOfType<T>(true)   (inactive objects included)
//   ratio_active   FindObjectsOfType<T>(false)
//   ratio_first    FindObjectOfType<T>()
//   ratio_scan     a walk over every object with dynamic_cast, as a search
//                  without the registry does (for comparison)
//   ratio_tag_all  GameObject::FindGameObjectsWithTag (the targets carry the tag)
//   ratio_tag_first GameObject::FindWithTag, which followers of the player call every frame
// small_ns / large_ns: one FindObjectsOfType<T>(true) in each scene (the
// *_active_ns ones: without inactive objects).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"

namespace {

using namespace engine;

constexpr int kSmall = 100;
constexpr int kLarge = 20000;
constexpr int kSearches = 50000;
constexpr int kScans = 100;  // the walk over every object is slow in the large scene

struct Filler : Behaviour {};
struct Other : Behaviour {};
struct Target : Behaviour {};

void AddFillers(int from, int to) {
    for (int i = from; i < to; ++i) {
        GameObject* go = GameObject::Create("filler" + std::to_string(i));
        go->AddComponent<Filler>();
        if (i % 3 == 0) go->AddComponent<Other>();
    }
}

template <class Fn>
double NsPerCall(Fn&& fn, int calls = kSearches) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) fn();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / calls;
}

struct Costs {
    double all, active, first, scan, tagAll, tagFirst;
};

Costs Measure() {
    Costs c{};
    c.all = NsPerCall([] { benchmark::DoNotOptimize(FindObjectsOfType<Target>(true)); });
    c.active = NsPerCall([] { benchmark::DoNotOptimize(FindObjectsOfType<Target>(false)); });
    c.first = NsPerCall([] { benchmark::DoNotOptimize(FindObjectOfType<Target>()); });
    static const std::string tag = "Player";
    c.tagAll = NsPerCall([] { benchmark::DoNotOptimize(GameObject::FindGameObjectsWithTag(tag)); });
    c.tagFirst = NsPerCall([] { benchmark::DoNotOptimize(GameObject::FindWithTag(tag)); });
    c.scan = NsPerCall([] {
        std::vector<Target*> out;
        for (GameObject* go : AllGameObjects())
            for (auto& comp : go->components())
                if (auto* t = dynamic_cast<Target*>(comp.get())) out.push_back(t);
        benchmark::DoNotOptimize(out);
    }, kScans);
    return c;
}

void BM_SearchByTypeLargeOverSmall(benchmark::State& state) {
    Debug::SetEcho(false);
    PlayerPrefs::UseMemoryOnly();
    // The fastest of the runs of each: the machine's noise only ever adds time.
    constexpr double kNone = 1e300;
    Costs small{kNone, kNone, kNone, kNone, kNone, kNone}, large = small;
    auto keepMin = [](Costs& into, const Costs& c) {
        into.all = std::min(into.all, c.all);
        into.active = std::min(into.active, c.active);
        into.first = std::min(into.first, c.first);
        into.scan = std::min(into.scan, c.scan);
        into.tagAll = std::min(into.tagAll, c.tagAll);
        into.tagFirst = std::min(into.tagFirst, c.tagFirst);
    };
    for (auto _ : state) {
        World::Reset();
        for (int i = 0; i < 3; ++i) {
            GameObject* go = GameObject::Create("target" + std::to_string(i));
            go->AddComponent<Target>();
            go->SetTag("Player");
        }
        GameObject* inactive = GameObject::Create("inactive");
        inactive->AddComponent<Target>();
        inactive->SetTag("Player");
        inactive->SetActive(false);
        AddFillers(0, kSmall);
        keepMin(small, Measure());
        AddFillers(kSmall, kLarge);
        keepMin(large, Measure());
    }
    World::Reset();
    state.counters["small_ns"] = small.all;
    state.counters["large_ns"] = large.all;
    state.counters["small_active_ns"] = small.active;
    state.counters["large_active_ns"] = large.active;
    state.counters["small_first_ns"] = small.first;
    state.counters["large_first_ns"] = large.first;
    state.counters["ratio_all"] = large.all / small.all;
    state.counters["ratio_active"] = large.active / small.active;
    state.counters["ratio_first"] = large.first / small.first;
    state.counters["ratio_scan"] = large.scan / small.scan;
    state.counters["ratio_tag_all"] = large.tagAll / small.tagAll;
    state.counters["ratio_tag_first"] = large.tagFirst / small.tagFirst;
}
BENCHMARK(BM_SearchByTypeLargeOverSmall)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
