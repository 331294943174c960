// The interface commands of the `tollvane` program: listing the screen,
// clicking, pressing, sliding, typing into GUI fields and dragging windows.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "cli/Driver.h"
#include "engine/Engine.h"
#include "engine/core/Platform.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

// Runs interface commands inside the test process, through a Driver that acts on objects built by
// each test. Run catches standard output as text, so answers and error lines can be compared word
// for word. Menu supplies the OnGUI side, a window that can be dragged and a text field, and keeps
// what the GUI calls return. The driver counts script lines across all Run calls of a test, so the
// numbers in error messages carry on from one call to the next.
class Menu : public Behaviour {
public:
    void OnGUI() override {
        // The GUI calls return the new rectangle and text. Without storing them, a drag or typed
        // text would be lost, because the next pass would hand in the old values.
        rect = GUI::Window(0, rect, [](int) { GUI::DragWindow(); }, "Menu");
        port = GUI::TextField(Rect{860, 30, 100, 25}, port);
    }
    Rect rect{10, 10, 220, 90};
    std::string port = "0";
};

class UiCommandsTest : public testing_support::WorldTest {
protected:
    // Runs script lines; returns what the program wrote to standard output.
    std::string Run(const std::vector<std::string>& lines) {
        std::ostringstream out;
        auto* old = std::cout.rdbuf(out.rdbuf());
        for (const auto& l : lines) driver.Execute(l);
        // The old buffer must be back before `out` is destroyed, or std::cout would go on writing
        // into a dead object.
        std::cout.rdbuf(old);
        return out.str();
    }
    tollvane::cli::Driver driver{tollvane::cli::Options{}};
};

TEST_F(UiCommandsTest, UiListsTheActiveWidgetsAndTheGui) {
    GameObject::Create("NextArrow")->AddComponent<Button>()->interactable = false;
    GameObject::Create("Hidden")->AddComponent<Button>()->gameObject()->SetActive(false);
    Slider* fuel = GameObject::Create("Fuel Gauge")->AddComponent<Slider>();
    fuel->SetMaxValue(60);
    fuel->SetValue(40.5f);
    GameObject::Create("Gearbox")->AddComponent<Toggle>()->SetIsOn(true);
    GameObject::Create("Coins")->AddComponent<Text>()->text = "1200 \"gold\"\nnext";
    GameObject::Create("Menu")->AddComponent<Menu>();
    // A frame has to pass first: the window and the field exist for the listing only once OnGUI
    // has drawn them.
    Step();

    const std::string out = Run({"ui"});
    EXPECT_NE(out.find("button \"NextArrow\" interactable=False\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Hidden"), std::string::npos) << out;
    EXPECT_NE(out.find("slider \"Fuel Gauge\" value=40.5 min=0 max=60 interactable=True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("toggle \"Gearbox\" isOn=True interactable=True\n"), std::string::npos) << out;
    // Inner quotes and line breaks are escaped, which keeps each widget on one line of the
    // listing.
    EXPECT_NE(out.find("text \"Coins\" \"1200 \\\"gold\\\"\\nnext\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("gui window 0 (10, 10, 220, 90) \"Menu\" draggable=True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("gui field 0 (860, 30, 100, 25) \"0\"\n"), std::string::npos) << out;
}

TEST_F(UiCommandsTest, TypeAndDragReachTheGuiInTheNextFrame) {
    Menu* m = GameObject::Create("Menu")->AddComponent<Menu>();
    Step();
    // No Step follows, so the commands themselves must bring about the GUI pass that changes the
    // menu.
    EXPECT_EQ(Run({"type 0 5000", "drag 0 100 -4.5"}), "");
    EXPECT_EQ(m->port, "5000");
    // The distances are added to the corner, 10 + 100 = 110 and 10 - 4.5 = 5.5, while the size
    // stays the same.
    EXPECT_EQ(m->rect, (Rect{110, 5.5f, 220, 90}));

    EXPECT_EQ(Run({"type 3 x"}), "error: line 3: no GUI text field 3 (the last GUI pass drew 1 field)\n");
    EXPECT_EQ(Run({"drag 0 1"}), "error: line 4: drag takes a window number and two distances\n");
}

TEST_F(UiCommandsTest, WidgetsAreOperatedByObjectName) {
    int clicks = 0, presses = 0, releases = 0;
    Button* buy = GameObject::Create("Buy Gas")->AddComponent<Button>();
    buy->onClick.AddListener([&] { ++clicks; });
    Toggle* gear = GameObject::Create("Gearbox")->AddComponent<Toggle>();
    EventTrigger* horn = GameObject::Create("Horn")->AddComponent<EventTrigger>();
    horn->onPointerDown.AddListener([&] { ++presses; });
    horn->onPointerUp.AddListener([&] { ++releases; });
    Slider* amount = GameObject::Create("Amount")->AddComponent<Slider>();
    amount->SetMaxValue(60);

    EXPECT_EQ(Run({"click Buy Gas", "click Gearbox", "press Horn", "release Horn", "slide Amount 75"}), "");
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(gear->isOn());
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
    // The slide asked for 75 and is held at the maximum of 60.
    EXPECT_EQ(amount->value(), 60);

    buy->interactable = false;
    amount->interactable = false;
    const std::string errors = Run({"click Buy Gas", "slide Amount 3", "press Amount", "click Nobody"});
    EXPECT_EQ(errors,
              "error: line 6: the button 'Buy Gas' is not interactable\n"
              "error: line 7: the slider 'Amount' is not interactable\n"
              "error: line 8: 'Amount' does not answer a press\n"
              "error: line 9: no active object named 'Nobody'\n");
    // Refused commands must change nothing, so the count and the value are still those from the
    // first run.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(amount->value(), 60);
}

TEST_F(UiCommandsTest, ClickOnAnInactiveOrDisabledButtonIsAnErrorAndCallsNobody) {
    int clicks = 0;
    Button* hidden = GameObject::Create("Hidden")->AddComponent<Button>();
    hidden->onClick.AddListener([&] { ++clicks; });
    hidden->gameObject()->SetActive(false);
    GameObject* panel = GameObject::Create("Panel");
    // Inner itself stays active and only its parent is switched off, so the lookup by name must
    // take the parents into account.
    Button* inner = GameObject::Create("Inner", panel->transform())->AddComponent<Button>();
    inner->onClick.AddListener([&] { ++clicks; });
    panel->SetActive(false);
    Button* off = GameObject::Create("Off")->AddComponent<Button>();
    off->onClick.AddListener([&] { ++clicks; });
    // Disabling the component leaves its object active, so the name is still found and the error
    // is about the button instead.
    off->SetEnabled(false);
    GameObject::Create("Plain");

    EXPECT_EQ(Run({"click Hidden", "click Inner", "click Off", "click Plain"}),
              "error: line 1: no active object named 'Hidden'\n"
              "error: line 2: no active object named 'Inner'\n"
              "error: line 3: the button 'Off' is not interactable\n"
              "error: line 4: 'Plain' has no button\n");
    EXPECT_EQ(clicks, 0);
}

TEST_F(UiCommandsTest, NetworkSetsTheReachability) {
    // The reachability is shared by the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const auto before = Platform::internetReachability();
    EXPECT_EQ(Run({"network none"}), "");
    EXPECT_EQ(Platform::internetReachability(), NetworkReachability::NotReachable);
    EXPECT_EQ(Run({"network lan", "network wifi"}), "error: line 3: network takes none, carrier or lan\n");
    // `network lan` took effect and the refused `network wifi` after it left that setting alone.
    EXPECT_EQ(Platform::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
    Platform::SetInternetReachability(before);
}

}  // namespace
