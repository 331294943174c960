#include "content/driving/Driving.h"
#include "content/multiplayer/Multiplayer.h"

namespace content::multiplayer {

void BuildScene() {
    driving::BuildWorld();
    BuildProps();
    BuildSession();
    driving::BuildControls();  // pause, the way back to the first scene, settings, the overlay and the key
}

}  // namespace content::multiplayer
