#include "game/truck/rovanlightact.h"

#include "engine/Engine.h"

using namespace engine;

std::vector<Ref<rovanlightact>>& rovanlightact::mylamps() {
    static std::vector<Ref<rovanlightact>> lamps;
    return lamps;
}

void rovanlightact::onofff() {
    ison = !ison;
    onoff(ison);
}

void rovanlightact::onoff(bool x) {
    // A copy: showing a lamp may start another one, which then joins the list.
    const std::vector<Ref<rovanlightact>> lamps = mylamps();
    for (const Ref<rovanlightact>& r : lamps)
        if (rovanlightact* l = r.get()) l->gameObject()->SetActive(x);
}

void rovanlightact::Start() {
    mylamps().emplace_back(this);
    gameObject()->SetActive(false);
}
