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
// Destinations, delivery zones, gates, the cancel button and the trailer cameras.
void BuildDeliveries();
// The button back to the garage.
void BuildGarageButton();

}  // namespace content::driving
