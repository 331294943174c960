#pragma once
// The driving scene: the road, the player's truck, trailers and destinations.

namespace content::driving {

inline constexpr const char* kSceneName = "Driving";

// Builds the whole scene; the parts below add their objects in this order.
void BuildScene();

// Ground, start pose, cameras, the coin label, the reset button and the truck spawner.
void BuildWorld();
// Trailers, their loading points and the mission manager.
void BuildTrailers();
// One more trailer of the yard, parked with its loading point beside it (the
// scene's own trailers are built with it).
void BuildParkedTrailer(int cargoID, float x, float z, float yawDegrees);
// Destinations, delivery zones, gates, the cancel button and the trailer cameras.
void BuildDeliveries();
// The button back to the garage.
void BuildGarageButton();
// Repair stations, the repair button and panels, the trailer spawn reset and the rollover ramp.
void BuildRepair();
// Walled roads, the ring and minimap cameras, props, panel zones and the pick-up job.
void BuildWorldHelpers();
// The cab interface (speed, cruise, fuel, lights, horn, gearbox) and the fuel stations.
void BuildCab();
// The road surface and the controls below.
void BuildInterface();
// The controls of a scene on the road: pause with its panel and the way back
// to the first scene, settings, the loading panel, the frame-rate overlay and
// the screenshot key.
void BuildControls();

}  // namespace content::driving
