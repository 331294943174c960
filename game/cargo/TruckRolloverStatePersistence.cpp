#include "game/cargo/TruckRolloverStatePersistence.h"

#include "engine/core/GameObject.h"

void TruckRolloverStatePersistence::Awake() {
    engine::Rigidbody* rb = GetComponent<engine::Rigidbody>();
    if (!rb) {
        for (engine::Rigidbody* r : GetComponentsInChildren<engine::Rigidbody>(false))
            if (r->gameObject() != gameObject()) { rb = r; break; }
    }
    truckRb = rb;
}
