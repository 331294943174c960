/*
 * Polls F11 every frame and passes the capture to the engine, logging where it went.
 */
#include "game/app/NewBehaviourScript.h"

#include "engine/core/Debug.h"
#include "engine/input/Input.h"
#include "engine/capture/ScreenCapture.h"

void NewBehaviourScript::Capcher() {
    const auto path = engine::ScreenCapture::CaptureScreenshot("Tollvane.png");
    // An empty path writes no log line.
    if (!path.empty()) engine::Debug::Log("Screen captured to " + path.string(), this);
}

void NewBehaviourScript::Update() {
    if (engine::Input::GetKey(engine::KeyCode::F11)) Capcher();
}
