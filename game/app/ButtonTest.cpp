/*
 * Logs a fixed message, passing the component itself as the context object.
 */
#include "game/app/ButtonTest.h"

#include "engine/core/Debug.h"

void ButtonTest::TestButton() { engine::Debug::Log("دکمه Canvas دوم کار میکند!", this); }
