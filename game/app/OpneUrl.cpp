/*
 * Hands the component's Link to the platform to open.
 */
#include "game/app/OpneUrl.h"

#include "engine/core/Platform.h"

void OpneUrl::OpenUrl() { engine::Platform::OpenURL(Link); }
