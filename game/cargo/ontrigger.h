#pragma once
// A trigger gate in the world (panels and events on entry and exit, optionally
// the delivery of the hitched trailer), and the game-wide rule that switches
// the two chase-camera objects "RovanCamera=0" and "RovanCamera=1" by trailer state.

#include "engine/Engine.h"
#include "engine/core/Event.h"

namespace engine {
class Collider;
}

class ontrigger : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> panle;  // shown on entry, hidden on exit
    bool onlyIaCarCanTrigger = false;       // only colliders tagged "IaCar" count
    bool requireTrailerAttached = false;    // only counts while the player truck has a trailer hitched
    bool completeDeliveryOnEnter = false;   // an entry delivers the hitched trailer
    engine::Event<bool> onTriggerEnter;     // true on entry, false on exit, when there is no panel
    engine::Event<> onPause;
    engine::Event<> onResume;

    // Camera-object rule on hitch (true) and unhitch (false); re-arms the hitch on unhitch.
    static void setmodes(bool TrailerAttached);
    // Shows "RovanCamera=0" without a trailer, "RovanCamera=1" with one once allowed.
    static void UpdateTrailerCameras(bool TrailerAttached);

    // Button: allows the second camera while a trailer is hitched.
    void EnableCamera1Button();
    void setmode(bool TrailerAttached);
    void invoke(bool value);
    void pausegame();
    void resumegame();
    // Pays `coin` into the wallet (the delivery reward); a negative amount lowers it.
    void addcoin(int coin);

    // A collider entered the gate: panel or event, and the delivery when configured.
    void OnTriggerEnter(engine::Collider& other) override;
    // A collider left the gate: panel hidden or event raised with false.
    void OnTriggerExit(engine::Collider& other) override;

private:
    static bool IsTrailerAttached();
    bool Counts(engine::Collider& other) const;
    static inline bool allowCamera1 = false;
};
