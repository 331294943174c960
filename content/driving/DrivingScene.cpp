/*
 * Assembles the driving scene by calling eight builders in sequence, with no data passed between
 * them.
 */
#include "content/driving/Driving.h"

namespace content::driving {

void BuildScene() {
    BuildWorld();
    BuildTrailers();
    BuildDeliveries();
    BuildGarageButton();
    BuildRepair();
    BuildWorldHelpers();
    BuildCab();
    BuildInterface();
}

}  // namespace content::driving
