#pragma once
// Drivable chassis for truck and trailer templates: body, box colliders,
// wheel objects with wheel colliders, the controller and the hitch points.

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/Joint.h"

class Rovan_CarControllerV3;

namespace content::trucks {

struct ChassisSpec {
    float mass = 4500.0f;                    // kg
    engine::Vector3 bodySize{2.5f, 2.2f, 8.0f};  // m: width, height, length of the body box
    float bodyBottom = 0.6f;                 // m above the object's origin (the ground at rest)
    engine::Vector3 centerOfMass{0, 0.7f, 0.3f};  // local
    float wheelRadius = 0.52f;
    float wheelTrack = 2.1f;                 // m between left and right wheels
    float frontAxle = 2.8f;                  // z of the front axle (trailers: ignored)
    float rearAxle = -2.4f;                  // z of the (first) rear axle
    int rearAxles = 1;                       // trailers: axles from rearAxle towards the back
    float axleSpacing = 1.35f;
    float suspensionDistance = 0.3f;
    float suspensionSpring = 160000.0f;      // N/m per wheel
    float suspensionDamper = 14000.0f;
    float tyreGrip = 1.0f;                   // friction stiffness
    float hitchZ = -4.2f;                    // truck: z of "AT"; trailer: z of "TrailerAttachPoint"
    float hitchY = 1.2f;
    // Truck controller figures.
    float maxSpeed = 110.0f;
    float maxEngineTorque = 2200.0f;
    float brakeTorque = 9000.0f;
};

ChassisSpec TruckDefaults();    // about 4.5 t and 8 m
ChassisSpec TrailerDefaults();  // about 6 t and 12 m, two rear axles, hitch at the front

// Adds to `root`: a rigid body, the body box collider, wheel objects "WheelFL",
// "WheelFR", "WheelRL", "WheelRR" with wheel colliders, a Rovan_CarControllerV3
// wired to them (front wheels steer, rear wheels drive) and the hitch point "AT".
// Returns root.
engine::GameObject* BuildTruckChassis(engine::GameObject* root, const ChassisSpec& spec = TruckDefaults());

// Adds to `root`: a rigid body, the body box collider, two wheels per rear axle
// ("WheelL0", "WheelR0", ...), and the hitch point "TrailerAttachPoint" at the front.
engine::GameObject* BuildTrailerChassis(engine::GameObject* root, const ChassisSpec& spec = TrailerDefaults());

// Hitches a trailer to a truck: a character joint on the trailer, connected to the
// truck's body, with its anchor at "TrailerAttachPoint" and the trailer placed so
// that the point meets "AT". Returns the joint, or none when a part is missing.
engine::CharacterJoint* HitchTrailer(engine::GameObject* truck, engine::GameObject* trailer);

}  // namespace content::trucks
