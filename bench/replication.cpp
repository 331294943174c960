// One replication frame of a full room against the physics step of the same
// frame. The device stands in the multiplayer scene with ten replicated
// objects of its own (its truck and nine cones); the room's block holds 19
// other devices' tables of ten records each (a truck and nine cones; the
// device's own slot is blank), so 190 remote copies are mirrored. One frame's
// replication work is: every own record rebuilt and replaced in the outgoing
// table, the table's byte form taken, the block split into its 20 tables and
// every record applied to its copy. The physics step of the same world (0.02 s,
// the 200 bodies and the truck wheels) runs side by side in the same loop, and
// `ratio` is replication time over physics time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "content/Game.h"
#include "content/multiplayer/Multiplayer.h"
#include "engine/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/net/Brennix.h"
#include "game/net/LocalOBJ.h"
#include "game/net/localhost.h"

namespace {

using namespace engine;

constexpr float kStep = 0.02f;
constexpr int kSlots = 20;
constexpr int kObjectsPerDevice = 10;

struct Room {
    varnel::localhost* host = nullptr;
    std::vector<varnel::LocalOBJ*> own;
    std::vector<std::uint8_t> block;
};

// The device's own objects, and the block in which every other device's
// objects stand where this one's do, shifted 20 m per slot.
Room Build() {
    World::Reset();
    PlayerPrefs::UseMemoryOnly();
    Debug::SetEcho(false);
    Console::SetEcho(false);
    content::RegisterGame();
    SceneManager::LoadSceneNow(content::multiplayer::kSceneName);
    Room r;
    r.host = FindObjectOfType<varnel::localhost>();
    GameObject* coneTemplate = World::Get().Template("bench/cone", [] {
        GameObject* cone = content::multiplayer::BuildCone("Extra cone");
        auto* rec = cone->AddComponent<varnel::LocalOBJ>();
        rec->basegobj = content::multiplayer::ConeTemplateIndex();
        rec->sendpos = rec->sendrot = rec->sendrigidbody = true;
        return cone;
    });
    for (int i = static_cast<int>(FindObjectsOfType<varnel::LocalOBJ>().size()); i < kObjectsPerDevice; ++i)
        Instantiate(coneTemplate, Vector3(-6.0f, 0, 3.0f * static_cast<float>(i)), math::identity());
    World::Get().Frame(kStep);
    r.own = FindObjectsOfType<varnel::LocalOBJ>();
    for (int slot = 0; slot < kSlots; ++slot) {
        varnel::Brennix table;
        if (slot != 1) {
            for (varnel::LocalOBJ* o : r.own) {
                Transform* t = o->transform();
                const Vector3 home = t->position();
                t->SetPosition(home + Vector3(20.0f * static_cast<float>(slot), 0, 40));
                table.addobj(o->objin, o->BuildRecord(), false);
                t->SetPosition(home);
            }
        }
        table.appendBin(r.block);
    }
    r.host->reciver(r.block);  // the copies exist from the first frame on
    World::Get().Frame(kStep);
    return r;
}

void BM_ReplicationFrame(benchmark::State& state) {
    Room r = Build();
    auto& physics = physics_detail::PhysicsWorld::Get();
    using Clock = std::chrono::steady_clock;
    double replicationNs = 0, physicsNs = 0;
    std::size_t sent = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (varnel::LocalOBJ* o : r.own) r.host->MainManger.Replace(o->objin, o->BuildRecord());
        const std::vector<std::uint8_t> out = r.host->MainManger.bin();
        r.host->reciver(r.block);
        const auto t1 = Clock::now();
        physics.OnPhysicsStep(kStep);
        physics.OnAfterPhysicsStep();
        const auto t2 = Clock::now();
        sent = out.size();
        replicationNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        physicsNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    std::size_t copies = 0;
    for (const auto& m : r.host->OnlineObjs) copies += m.size();
    const double n = static_cast<double>(state.iterations());
    state.counters["copies"] = static_cast<double>(copies);
    state.counters["own_records"] = static_cast<double>(r.own.size());
    state.counters["table_bytes"] = static_cast<double>(sent);
    state.counters["block_bytes"] = static_cast<double>(r.block.size());
    state.counters["replication_us"] = replicationNs / n / 1000.0;
    state.counters["physics_us"] = physicsNs / n / 1000.0;
    state.counters["ratio"] = physicsNs > 0 ? replicationNs / physicsNs : 0;
    World::Reset();
}
BENCHMARK(BM_ReplicationFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
