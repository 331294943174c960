/*
 * Seeds the game's random numbers and prints where the cameras, the minimap icons and the pick-up
 * job stand. The listing picks cameras by exact object name, icons and the job by component, and
 * the pick-up point by tag, so a renamed camera drops out of it. When nothing matches, the command
 * fails with an error and does not answer with silence.
 */
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/Engine.h"
#include "engine/core/Random.h"
#include "game/cargo/MoveManager.h"
#include "game/garage/CarCode.h"
#include "game/truck/StayInside1.h"

namespace tollvane::cli {

using namespace engine;

namespace {

// go must not be null. The on or off is that of the hierarchy, so an object under an inactive
// parent prints off.
void Pose(const char* what, const GameObject* go) {
    std::cout << "world " << what << " \"" << go->name() << "\" " << (go->activeInHierarchy() ? "on" : "off") << " at "
              << fmt::Vec(go->transform()->position(), 2) << " rotation " << fmt::Vec(go->transform()->eulerAngles(), 1)
              << std::endl;
}

bool Seed(const Args& a, std::string&) {
    // The pattern stops at 4294967295, the largest 32-bit value, so the cast keeps the number
    // whole.
    Random::InitState(static_cast<std::uint32_t>(a.whole(0)));
    return true;
}

bool ListWorld(const Args&, std::string& err) {
    bool any = false;
    for (GameObject* go : AllGameObjects()) {
        if (!BelongsToLoadedScene(go)) continue;
        const std::string& n = go->name();
        // The comma keeps any = true under the same if as the Pose call.
        if (n == "RovanCamera=0" || n == "RingCamera") Pose("camera", go), any = true;
        else if (n == "MiniMapCamera" || n == "MiniMapTiltCamera") Pose("minimap", go), any = true;
    }
    for (StayInside1* icon : FindObjectsOfType<StayInside1>())
        if (BelongsToLoadedScene(icon->gameObject())) Pose("icon", icon->gameObject()), any = true;
    // Finding the job is enough for success. The pickup and dropoff parts are each left out when
    // their object is missing.
    if (MoveManager* job = FindObjectOfType<MoveManager>()) {
        any = true;
        std::cout << "world job " << (job->running() ? "running" : "waiting") << " reward " << job->Price;
        if (GameObject* m = GameObject::FindWithTag("StartMove"))
            std::cout << " pickup " << fmt::Vec(m->transform()->position(), 1);
        if (GameObject* m = job->em.get()) std::cout << " dropoff " << fmt::Vec(m->transform()->position(), 1);
        int loads = 0;
        // Counts the children of every mount that is set: mounts with 2 and 1 children give 3. The
        // sum is printed only while the job runs; a waiting job shows 0 whatever hangs on the
        // mounts.
        if (CarCode* rig = job->customizer.get())
            for (const auto& mount : rig->Bar)
                if (mount) loads += static_cast<int>(mount->children().size());
        std::cout << " loads " << (job->running() ? loads : 0) << std::endl;
    }
    if (!any) {
        err = "this scene has no world cameras or job";
        return false;
    }
    return true;
}

}  // namespace

std::vector<Command> WorldCommands(Driver&) {
    return {
        {"seed", {{Slot::Whole(0, 4294967295LL)}, "one whole number from 0 to 4294967295"}, "N",
         "make the game's random choices (the pick-up job's points) repeat: N from 0 to 4294967295", Seed},
        {"world", {}, "", "print the cameras (chase, ring, minimap), the minimap icon, and the pick-up job", ListWorld},
    };
}

}  // namespace tollvane::cli
