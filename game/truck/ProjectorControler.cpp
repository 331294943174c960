/*
 * Start enters each projector in a shared registry and OnDestroy takes it out, while setactive
 * walks that registry to switch them together. Awake has to come first, so that Start finds a
 * projector to store.
 */
#include "game/truck/ProjectorControler.h"

#include <algorithm>

#include "engine/Engine.h"

using namespace engine;

std::vector<Ref<ProjectorControler>>& ProjectorControler::all() {
    static std::vector<Ref<ProjectorControler>> registry;
    return registry;
}

void ProjectorControler::setactive(Typeofp x) {
    for (const Ref<ProjectorControler>& r : all()) {
        ProjectorControler* p = r.get();
        if (!p) continue;
        // A projector with frontLow (2) lights for all (2 & 7 = 2) and goes dark for frontHigh (2
        // & 1 = 0); one left at non never lights here.
        if (Projector* o = p->o_.get()) o->SetEnabled((static_cast<int>(p->Light) & static_cast<int>(x)) != 0);
    }
}

void ProjectorControler::turnon(bool x) {
    if (Projector* o = o_.get()) o->SetEnabled(x);
}

void ProjectorControler::Awake() {
    if (!GetComponent<Projector>()) gameObject()->AddComponent<Projector>();
}

void ProjectorControler::Start() {
    o_ = GetComponent<Projector>();
    if (Projector* o = o_.get()) o->SetEnabled(false);
    all().emplace_back(this);
}

void ProjectorControler::OnDestroy() {
    auto& v = all();
    // Entries whose object is already gone are swept out along with this one.
    v.erase(std::remove_if(v.begin(), v.end(),
                           [this](const Ref<ProjectorControler>& r) { return !r || r.get() == this; }),
            v.end());
}
