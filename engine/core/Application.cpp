/*
 * Passes pause and quit requests, and the queries about them, to the World singleton, keeping no
 * copy here.
 */
#include "engine/core/Application.h"

#include "engine/core/World.h"

namespace engine {

void Application::Pause(bool paused) { World::Get().SendPause(paused); }
void Application::Quit() { World::Get().SendQuit(); }
bool Application::quitRequested() { return World::Get().quitRequested(); }
bool Application::isPaused() { return World::Get().paused(); }

}  // namespace engine
