#pragma once
// A cart of 1000 kg on four wheels (0.4 m, 0.3 m of travel), the tests' vehicle.

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace physics_tests {

struct Cart {
    engine::Rigidbody* body = nullptr;
    std::vector<engine::WheelCollider*> wheels;
};

// A cart `x` metres across from the origin, not yet stepped.
inline Cart MakeCart(float x) {
    using namespace engine;
    GameObject* root = GameObject::Create("Cart");
    root->transform()->SetPosition({x, 0.9f, 0});
    root->AddComponent<BoxCollider>()->SetSize({2, 0.5f, 4});
    Cart cart;
    cart.body = root->AddComponent<Rigidbody>();
    cart.body->SetMass(1000);
    int n = 0;
    for (const Vector3& at : {Vector3(-1, 0, 1.5f), Vector3(1, 0, 1.5f), Vector3(-1, 0, -1.5f), Vector3(1, 0, -1.5f)}) {
        GameObject* w = GameObject::Create("Wheel" + std::to_string(n++), root->transform());
        w->transform()->SetLocalPosition(at);
        auto* wheel = w->AddComponent<WheelCollider>();
        wheel->radius = 0.4f;
        wheel->suspensionDistance = 0.3f;
        cart.wheels.push_back(wheel);
    }
    return cart;
}

}  // namespace physics_tests
