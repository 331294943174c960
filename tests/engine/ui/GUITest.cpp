// The immediate-mode interface pass: windows that are dragged, text fields
// typed into, label styles, the draw colour.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/ui/GUI.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

// An overlay window that keeps the rectangle the window call returns.
class Overlay : public Behaviour {
public:
    void OnGUI() override {
        // Set before the window call, since the window records the draw colour that is current
        // when it is made.
        GUI::color = Color::green();
        // The returned rectangle must be stored back, because it carries the drag. If it were
        // dropped, the next pass would draw the window at its old place.
        rect = GUI::Window(id, rect, [this](int) {
            GUI::Label(Rect{0, 0, rect.width, rect.height}, "60.0");
            // With no handle the callback makes no `DragWindow` call, and a drag request for this
            // window is then refused.
            if (handle) GUI::DragWindow(*handle);
        }, "");
    }
    int id = 0;
    Rect rect{10, 10, 220, 90};
    // Starts at the window's own origin and is as large as the screen, so by default the whole
    // window serves as the handle.
    std::optional<Rect> handle = Rect{0, 0, static_cast<float>(Screen::width), static_cast<float>(Screen::height)};
};

// Two text fields whose returned text is kept, as a settings menu does.
class Fields : public Behaviour {
public:
    void OnGUI() override {
        // The order of these calls gives the fields their numbers: the address is field 0 and the
        // port is field 1, which is what `GUIInput::Type` takes.
        address = GUI::TextField(Rect{860, 10, 100, 25}, address);
        port = GUI::TextField(Rect{860, 30, 100, 25}, port);
    }
    std::string address = "192.168.1.20";
    std::string port = "0";
};

class GUITest : public testing_support::WorldTest {};

TEST_F(GUITest, WindowReturnsItsDraggedRectangleOnce) {
    Overlay* o = GameObject::Create("FPS")->AddComponent<Overlay>();
    // A pass has to run before the drag, since requests are checked against the windows of the
    // last pass.
    Step();
    std::string err;
    ASSERT_TRUE(GUIInput::Drag(0, 30, -5, err)) << err;
    Step();
    // The offset is added to the position and the size stays: 10 + 30 = 40 and 10 - 5 = 5.
    EXPECT_EQ(o->rect, (Rect{40, 5, 220, 90}));
    Step();
    EXPECT_EQ(o->rect, (Rect{40, 5, 220, 90})) << "a drag moves the window once, for good";

    const GUIPass& pass = GUIInput::LastPass();
    ASSERT_EQ(pass.windows.size(), 1u);
    EXPECT_EQ(pass.windows[0].rect, (Rect{40, 5, 220, 90}));
    EXPECT_EQ(pass.windows[0].color, Color::green());
    ASSERT_EQ(pass.labels.size(), 1u);
    EXPECT_EQ(pass.labels[0].text, "60.0");
    EXPECT_EQ(pass.labels[0].rect, (Rect{40, 5, 220, 90})) << "window content is placed in window coordinates";
}

TEST_F(GUITest, WindowWithoutAHandleOnItCannotBeDragged) {
    Overlay* fixed = GameObject::Create("Fixed")->AddComponent<Overlay>();
    fixed->handle.reset();
    Overlay* offWindow = GameObject::Create("Off")->AddComponent<Overlay>();
    // Both overlays start with id 0, so this one needs its own before the first pass for the
    // requests below to tell them apart.
    offWindow->id = 1;
    offWindow->handle = Rect{500, 500, 10, 10};  // outside its 220 x 90 area
    Step();

    std::string err;
    EXPECT_FALSE(GUIInput::Drag(0, 5, 5, err));
    EXPECT_EQ(err, "GUI window 0 cannot be dragged");
    EXPECT_FALSE(GUIInput::Drag(7, 5, 5, err));
    EXPECT_EQ(err, "no GUI window 7 in the last GUI pass");
    // This request is accepted, because window 1 does declare a handle, yet the rectangle stays
    // put since the handle lies wholly outside the window.
    ASSERT_TRUE(GUIInput::Drag(1, 5, 5, err));
    Step();
    EXPECT_EQ(offWindow->rect, (Rect{10, 10, 220, 90}));
}

TEST_F(GUITest, TypedTextReachesTheFieldOfThatOrderInTheNextPass) {
    Fields* f = GameObject::Create("Menu")->AddComponent<Fields>();
    Step();
    std::string err;
    ASSERT_TRUE(GUIInput::Type(1, "5000", err)) << err;
    EXPECT_EQ(f->port, "0") << "nothing changes before the next pass";
    Step();
    EXPECT_EQ(f->port, "5000");
    EXPECT_EQ(f->address, "192.168.1.20");
    Step();
    EXPECT_EQ(f->port, "5000") << "the typed text is returned once; the component keeps it";
    EXPECT_EQ(GUIInput::LastPass().fields.at(1).text, "5000");

    // Two fields were drawn, numbered 0 and 1, so 2 is the first number out of range.
    EXPECT_FALSE(GUIInput::Type(2, "x", err));
    EXPECT_EQ(err, "no GUI text field 2 (the last GUI pass drew 2 fields)");
}

TEST_F(GUITest, LabelStyleIsACopyAndTheDrawColourStartsWhiteEachPass) {
    GUIStyle style = GUI::skin().label;
    const GUIStyle before = style;
    style.normal.textColor = Color::white();
    style.alignment = TextAnchor::MiddleCenter;
    style.fontSize = 25;
    EXPECT_EQ(GUI::skin().label, before);

    struct Drawer : Behaviour {
        void OnGUI() override {
            // Read before the colour is changed, so it shows what the pass handed over and not
            // what this component set.
            colourAtStart = GUI::color;
            GUI::color = Color::red();
            GUI::Label(Rect{0, 0, 10, 10}, "x", style);
        }
        GUIStyle style;
        Color colourAtStart;
    };
    Drawer* d = GameObject::Create("D")->AddComponent<Drawer>();
    d->style = style;
    // Two passes are needed: the second would start with the red left by the first if the colour
    // were not put back to white.
    Step(2);
    EXPECT_EQ(d->colourAtStart, Color::white());
    const auto& label = GUIInput::LastPass().labels.at(0);
    EXPECT_EQ(label.color, Color::red());
    EXPECT_EQ(label.style.fontSize, 25);
    EXPECT_EQ(label.style.alignment, TextAnchor::MiddleCenter);
}

}  // namespace
