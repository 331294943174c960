/*
 * Builds the physics rigs of trucks and trailers from a ChassisSpec and couples one to the other.
 * Both builders take the same path: body and box, static load per wheel, wheel height from that
 * load, wheels, then a named hitch point. HitchTrailer finds the hitch points again by name, so
 * the names "AT" and "TrailerAttachPoint" have to stay the same in the builders and the hitch.
 * Builder positions are local to the root, with y = 0 at the ground.
 */
#include "content/trucks/Chassis.h"

#include <algorithm>
#include <string>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"

namespace content::trucks {

using namespace engine;

namespace {

// Height of a wheel object (its suspension top) so that the tyre touches the
// ground at y = 0 under the static load `load` (N).
float WheelTop(const ChassisSpec& s, float load) {
    // The default truck puts 4500 * 9.81 / 4 = 11036 N on a wheel, which presses a 160000 N/m
    // spring in by 0.069 m, so the top sits at 0.52 + 0.3 - 0.069 = 0.751 m. The floor of 1 avoids
    // a division by zero, and the cap leaves a tenth of the travel under heavy loads. A negative
    // suspensionDistance would cross the bounds of the clamp.
    const float compression = std::clamp(load / std::max(s.suspensionSpring, 1.0f), 0.0f, s.suspensionDistance * 0.9f);
    return s.wheelRadius + s.suspensionDistance - compression;
}

WheelCollider* AddWheel(GameObject* root, const std::string& name, const Vector3& pos, const ChassisSpec& s) {
    GameObject* go = GameObject::Create(name, root->transform());
    go->transform()->SetLocalPosition(pos);
    auto* w = go->AddComponent<WheelCollider>();
    w->radius = s.wheelRadius;
    w->suspensionDistance = s.suspensionDistance;
    w->suspensionSpring.spring = s.suspensionSpring;
    w->suspensionSpring.damper = s.suspensionDamper;
    w->forwardFriction.stiffness = s.tyreGrip;
    w->sidewaysFriction.stiffness = s.tyreGrip;
    w->forceAppPointDistance = 0.6f;  // keeps the tall body from rolling over in ordinary turns
    return w;
}

void AddBody(GameObject* root, const ChassisSpec& s) {
    auto* rb = root->AddComponent<Rigidbody>();
    rb->SetMass(s.mass);
    rb->SetCenterOfMass(s.centerOfMass);
    rb->SetAngularDrag(0.05f);
    rb->SetMaxAngularVelocity(7.0f);
    auto* box = root->AddComponent<BoxCollider>();
    box->SetSize(s.bodySize);
    // The box is placed by its centre, hence the half height: the default truck gets 0.6 + 1.1 =
    // 1.7 m and spans 0.6 to 2.8 m.
    box->SetCenter(Vector3(0, s.bodyBottom + s.bodySize.y * 0.5f, 0));
}

}  // namespace

ChassisSpec TruckDefaults() { return ChassisSpec{}; }

// Fields not set here keep the truck's values, wheel radius and suspension included.
ChassisSpec TrailerDefaults() {
    ChassisSpec s;
    s.mass = 6000.0f;
    s.bodySize = {2.5f, 2.6f, 12.0f};
    s.bodyBottom = 1.1f;
    s.centerOfMass = {0, 1.5f, -0.8f};
    s.frontAxle = 0;
    s.rearAxle = -3.8f;
    s.rearAxles = 2;
    s.axleSpacing = 1.35f;
    s.hitchZ = 5.0f;
    s.hitchY = 1.2f;
    return s;
}

GameObject* BuildTruckChassis(GameObject* root, const ChassisSpec& s) {
    if (!root) return nullptr;
    AddBody(root, s);
    // The weight is split evenly over four wheels, wherever the centre of mass lies; rearAxles is
    // not read for trucks.
    const float load = s.mass * 9.81f / 4.0f;
    const float y = WheelTop(s, load);
    const float x = s.wheelTrack * 0.5f;
    auto* fl = AddWheel(root, "WheelFL", {-x, y, s.frontAxle}, s);
    auto* fr = AddWheel(root, "WheelFR", {x, y, s.frontAxle}, s);
    auto* rl = AddWheel(root, "WheelRL", {-x, y, s.rearAxle}, s);
    auto* rr = AddWheel(root, "WheelRR", {x, y, s.rearAxle}, s);

    auto* car = root->AddComponent<Rovan_CarControllerV3>();
    // Needs AddBody to have run, since that adds the Rigidbody.
    car->rigid = root->GetComponent<Rigidbody>();
    car->maxspeed = s.maxSpeed;
    car->maxEngineTorque = s.maxEngineTorque;
    car->brakeTorque = s.brakeTorque;
    // The flags go by position, so a change to the order of Rovan_Wheel's fields must be repeated
    // here and in the rear line.
    for (WheelCollider* w : {fl, fr}) car->wheels.push_back(Rovan_Wheel{w, false, true, true, false});
    for (WheelCollider* w : {rl, rr}) car->wheels.push_back(Rovan_Wheel{w, true, false, true, true});

    GameObject* at = GameObject::Create("AT", root->transform());
    at->transform()->SetLocalPosition({0, s.hitchY, s.hitchZ});
    return root;
}

GameObject* BuildTrailerChassis(GameObject* root, const ChassisSpec& s) {
    if (!root) return nullptr;
    AddBody(root, s);
    const int axles = std::max(s.rearAxles, 1);
    // The hitch carries the share of the weight ahead of the axles' centre.
    const float axleMid = s.rearAxle - s.axleSpacing * static_cast<float>(axles - 1) * 0.5f;
    // The floor keeps the division below valid when the hitch is level with the axles or behind
    // them.
    const float span = std::max(s.hitchZ - axleMid, 0.1f);
    // By the lever rule, the default trailer has its axle centre at -4.475, a span of 9.475 and a
    // share of 5.8 / 9.475 = 0.61, so each of its four wheels carries about 9008 N.
    const float onAxles = std::clamp((s.hitchZ - s.centerOfMass.z) / span, 0.1f, 1.0f);
    const float load = s.mass * 9.81f * onAxles / static_cast<float>(2 * axles);
    const float y = WheelTop(s, load);
    const float x = s.wheelTrack * 0.5f;
    for (int i = 0; i < axles; ++i) {
        const float z = s.rearAxle - s.axleSpacing * static_cast<float>(i);
        AddWheel(root, "WheelL" + std::to_string(i), {-x, y, z}, s);
        AddWheel(root, "WheelR" + std::to_string(i), {x, y, z}, s);
    }
    GameObject* tap = GameObject::Create("TrailerAttachPoint", root->transform());
    tap->transform()->SetLocalPosition({0, s.hitchY, s.hitchZ});
    return root;
}

// The trailer is only shifted, not turned, so it keeps its heading. With both default rigs
// unrotated and the truck at the origin, its root lands at z = -4.2 - 5 = -9.2. A missing part
// returns before anything is moved.
CharacterJoint* HitchTrailer(GameObject* truck, GameObject* trailer) {
    if (!truck || !trailer) return nullptr;
    Transform* at = truck->transform()->FindDeep("AT");
    Transform* tap = trailer->transform()->FindDeep("TrailerAttachPoint");
    auto* truckBody = truck->GetComponentInChildren<Rigidbody>(true);
    auto* trailerBody = trailer->GetComponent<Rigidbody>();
    if (!at || !tap || !truckBody || !trailerBody) return nullptr;
    // The same joint the game's hitch makes: the trailer is moved so that the points meet.
    trailer->transform()->SetPosition(trailer->transform()->position() + (at->position() - tap->position()));
    // Passes the moved pose to the physics before the joint is made from it.
    Physics::SyncTransforms();
    trailerBody->SetIsKinematic(false);
    trailerBody->SetVelocity(Vector3(0));
    trailerBody->SetAngularVelocity(Vector3(0));
    auto* j = trailer->AddComponent<CharacterJoint>();
    j->SetAxis({1, 0, 0});
    j->SetSwingAxis({0, 1, 0});
    j->SetAutoConfigureConnectedAnchor(false);
    j->SetAnchor(trailer->transform()->InverseTransformPoint(tap->position()));
    // Measured in the frame of the body found, which may sit on a child of the truck.
    j->SetConnectedAnchor(truckBody->transform()->InverseTransformPoint(at->position()));
    j->SetConnectedBody(truckBody);
    j->SetLowTwistLimit({-7.8f, 0, 0});
    j->SetHighTwistLimit({38.3f, 0, 0});
    j->SetSwing1Limit({112.2f, 0, 0});
    j->SetSwing2Limit({3.0f, 0, 0});
    return j;
}

}  // namespace content::trucks
