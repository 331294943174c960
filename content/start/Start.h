#pragma once
// The first scene of the game: the advertising start-up, the rewarded video
// with its panels, the native banner and the buttons into the game.

namespace content::start {

inline constexpr const char* kSceneName = "Start";

// Builds the whole scene.
void BuildScene();

}  // namespace content::start
