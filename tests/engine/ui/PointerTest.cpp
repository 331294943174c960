// Pointer presses reach the components that answer them: handler components,
// scene bindings on an event trigger, and the nearest answering parent.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/ui/EventTrigger.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

class HoldButton : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
public:
    void OnPointerDown(PointerEventData&) override { log.push_back(name() + " down"); }
    void OnPointerUp(PointerEventData&) override { log.push_back(name() + " up"); }
    std::vector<std::string> log;
};

class PointerTest : public testing_support::WorldTest {};

TEST_F(PointerTest, HandlersAndTriggerBindingsOnTheObjectGetPressAndRelease) {
    GameObject* go = GameObject::Create("Horn");
    HoldButton* h = go->AddComponent<HoldButton>();
    EventTrigger* t = go->AddComponent<EventTrigger>();
    int pressed = 0, released = 0;
    t->onPointerDown.AddListener([&] { ++pressed; });
    t->onPointerUp.AddListener([&] { ++released; });

    PointerEventData e;
    EXPECT_EQ(pointer::Down(go, e), go);
    EXPECT_EQ(e.pointerPress, go);
    EXPECT_EQ(pointer::Up(go, e), go);
    EXPECT_EQ(h->log, (std::vector<std::string>{"Horn down", "Horn up"}));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(released, 1);
}

TEST_F(PointerTest, PressOnAPartGoesToTheNearestAnsweringParent) {
    GameObject* button = GameObject::Create("LightButton");
    HoldButton* h = button->AddComponent<HoldButton>();
    GameObject* icon = GameObject::Create("Icon", button->transform());
    PointerEventData e;
    EXPECT_EQ(pointer::Down(icon, e), button);
    EXPECT_EQ(h->log, (std::vector<std::string>{"LightButton down"}));

    // A disabled handler does not answer; the press goes on upwards and, here, nowhere.
    h->SetEnabled(false);
    EXPECT_EQ(pointer::Down(icon, e), nullptr);
    // An inactive object takes no press at all.
    h->SetEnabled(true);
    button->SetActive(false);
    EXPECT_EQ(pointer::Down(button, e), nullptr);
    EXPECT_EQ(h->log.size(), 1u);
}

}  // namespace
