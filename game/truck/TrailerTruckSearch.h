#pragma once
// The hitched truck's vehicle controller, as the trailer components find it.

class Rovan_CarControllerV3;
class TruckAttach;

namespace trailer_truck {

// Searched from the hitch, each step only when the one before found nothing:
// on the hitch's object or its parents; in its children; anywhere under its
// top-level object; under the object tagged "CarPlayer" (inactive ones included).
Rovan_CarControllerV3* FindController(TruckAttach* hitch);

}  // namespace trailer_truck
