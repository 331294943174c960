#pragma once
// The multiplayer scene: the driving world with the player's truck, a few
// replicated objects, the session controller with its menu (host, join,
// disconnect, the address and port fields), and the driving scene's controls
// (pause and the way back, settings, the frame-rate overlay, the screenshot key).

#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace content::multiplayer {

inline constexpr const char* kSceneName = "Multiplayer";

// Builds the whole scene.
void BuildScene();

// The session controller, its menu and the socket bridge.
void BuildSession();
// The replicated objects of this device that are not trucks.
void BuildProps();

// The templates of the remote copies, the same list on every device: the
// trucks in catalogue order (a truck's record names its catalogue id), then
// the props.
std::vector<engine::GameObject*> CopyTemplates();
// Index of the cone in CopyTemplates().
int ConeTemplateIndex();
// A traffic cone of this device (a solid body; not yet replicated).
engine::GameObject* BuildCone(const std::string& name);

}  // namespace content::multiplayer
