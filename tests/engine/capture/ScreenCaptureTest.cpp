// The screen capture draws real pixels: the world from above under the main
// camera, each thing in its colour at its projected place, and the interface
// over it with Persian text laid out right to left.

#include "engine/capture/ScreenCapture.h"
#include "engine/capture/CaptureStyle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/RtlShaper.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

// The size of the pictures rendered directly. Pixel positions and widget boxes in the tests are in
// this space, with y growing downwards.
constexpr int kW = 960, kH = 540;

// The tests render a small world or canvas into a Picture and check it in two ways: by sampling
// pixels at places worked out through the picture's own view, and by looking up the listed items
// by kind and name. Sampling through the view keeps the tests free of the map's scale.
class ScreenCaptureTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The tag is defined before BuildWorld gives it to the camera.
        Tags::Define("MainCamera");
    }
    void TearDown() override {
        // The looks are static, so they are cleared here as well as in the test that sets them.
        // Otherwise a test that stopped early would leave its look to the next.
        CaptureStyle::Clear();
        WorldTest::TearDown();
    }
    // A flat ground, a red box "truck" ahead of a camera that looks north.
    void BuildWorld() {
        auto* ground = GameObject::Create("Ground")->AddComponent<BoxCollider>();
        ground->SetSize({400, 2, 400});
        // The ground is 2 high around -1, which puts its top at height 0, the plane that GroundAt
        // works on.
        ground->SetCenter({0, -1, 0});
        red = std::make_shared<Material>("Red");
        red->color = Color(0.9f, 0.1f, 0.1f, 1);
        truck = GameObject::Create("Truck");
        // The truck is 2 high around height 1, so it stands on the ground, 6 east of the camera
        // and 20 ahead.
        truck->transform()->SetPosition({6, 1, 20});
        truck->transform()->SetLocalScale({2.5f, 2, 8});
        // The material is shared with the test through red, so changing its colour later reaches
        // the truck without touching the renderer.
        truck->AddComponent<MeshRenderer>()->SetSharedMaterial(red);
        GameObject* zone = GameObject::Create("Zone");
        zone->transform()->SetPosition({-15, 2, 35});
        auto* trigger = zone->AddComponent<BoxCollider>();
        // The trigger flag makes this box a zone rather than a solid thing. It covers x from -20
        // to -10 and z from 30 to 40, clear of the truck.
        trigger->SetIsTrigger(true);
        trigger->SetSize({10, 4, 10});
        GameObject* cam = GameObject::Create("Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 3, 0});
        // The camera is never turned, so it looks along z. North is therefore ahead and x is to
        // its right.
        cam->AddComponent<Camera>();
    }
    // Each channel is compared by itself, so a colour cannot pass by being too red and too little
    // blue at once.
    static bool Near(const Pixel& p, int r, int g, int b, int tol = 12) {
        return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
    }
    // Pixels inside `box` that differ clearly from the pixel at its corner (the backdrop).
    static int Ink(const Picture& pic, const Rect& box, int* minX = nullptr, int* maxX = nullptr) {
        // The reference is taken 2 pixels in from the corner, so the caller must pass a box whose
        // corner shows backdrop and not ink.
        const Pixel back = pic.At(static_cast<int>(box.x) + 2, static_cast<int>(box.y) + 2);
        // With no ink at all, minX comes back huge and maxX as -1, so the bounds mean something
        // only together with a count above zero.
        int n = 0, lo = 1 << 30, hi = -1;
        for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
            for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
                const Pixel p = pic.At(x, y);
                // The differences of the three channels are summed. A shade off by 40 in each
                // gives 120 and is not counted, which keeps faint edges of letters out.
                if (std::abs(p.r - back.r) + std::abs(p.g - back.g) + std::abs(p.b - back.b) > 120) {
                    ++n;
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            }
        if (minX) *minX = lo;
        if (maxX) *maxX = hi;
        return n;
    }
    // The world point drawn at picture pixel (x, y) (the view maps the ground affinely).
    static Vector3 GroundAt(const MapView& v, float x, float y) {
        // Three projections describe the whole map: where the origin lands and how far one step
        // along x and one along z move the pixel. This holds only because the view is affine.
        const Vector2 o = v.Project({0, 0, 0}), ex = v.Project({1, 0, 0}) - o, ez = v.Project({0, 0, 1}) - o;
        // Solves the two equations by determinants. With ex = (10, 0), ez = (0, -10) and a pixel
        // 50 right of and 20 above the origin, det is -100, x is -500 / -100 = 5 and z is -200 /
        // -100 = 2. The two steps must not be parallel, or det is 0.
        const float det = ex.x * ez.y - ex.y * ez.x;
        const float dx = x - o.x, dy = y - o.y;
        return {(dx * ez.y - dy * ez.x) / det, 0, (ex.x * dy - ex.y * dx) / det};
    }
    // Returns the object it was given, so a widget can be created, placed and given its component
    // in one expression.
    static GameObject* Placed(GameObject* go, const Rect& r) {
        go->AddComponent<RectTransform>()->rect = r;
        return go;
    }
    GameObject* truck = nullptr;
    MaterialPtr red;
};

// An immediate-mode text field, as a component draws it every pass.
class FieldShower : public Behaviour {
public:
    void OnGUI() override { GUI::TextField(Rect{100, 100, 300, 40}, "192.168.1.20"); }
};

TEST_F(ScreenCaptureTest, TheWorldIsDrawnFromAboveInItsColoursAtTheProjectedPlaces) {
    BuildWorld();
    Step();
    const Picture pic = ScreenCapture::Render(kW, kH);
    ASSERT_EQ(pic.width, kW);
    const Vector2 t = pic.view.Project(truck->transform()->position());
    // A colour of 0.9 and 0.1 comes to about 230 and 25 out of 255, and the tolerance of Near
    // takes up the rounding.
    EXPECT_TRUE(Near(pic.At(static_cast<int>(t.x), static_cast<int>(t.y)), 230, 25, 25)) << "the truck's material";
    EXPECT_GT(t.x, pic.view.Project({0, 3, 0}).x + 30) << "east of the camera is right of it in the picture";
    EXPECT_LT(t.y, pic.view.Project({0, 3, 0}).y) << "ahead of the camera is up";

    // Changing the material's colour changes the pixels.
    red->color = Color(0.1f, 0.2f, 0.9f, 1);
    const Picture blue = ScreenCapture::Render(kW, kH);
    EXPECT_TRUE(Near(blue.At(static_cast<int>(t.x), static_cast<int>(t.y)), 25, 51, 230));

    // The ground outside the camera's footprint, inside it (lighter), and the zone (amber over the ground).
    const Vector2 behind = pic.view.Project({30, 0, -6});
    // This point lies on the camera's centre line beyond the truck, which ends at z 24, while the
    // other lies behind the camera at z -6. Both should show bare ground.
    const Vector2 ahead = pic.view.Project({0, 0, 45});
    const Pixel outside = pic.At(static_cast<int>(behind.x), static_cast<int>(behind.y));
    const Pixel inside = pic.At(static_cast<int>(ahead.x), static_cast<int>(ahead.y));
    EXPECT_GT(outside.g, outside.r) << "grass";
    EXPECT_GT(inside.r + inside.g + inside.b, outside.r + outside.g + outside.b) << "the footprint lightens the ground";
    const Vector2 z = pic.view.Project({-15, 0, 35});
    const Pixel zone = pic.At(static_cast<int>(z.x), static_cast<int>(z.y));
    // The zone is compared with the lightened ground, the brighter of the two samples, so a zone
    // that was merely lit by the footprint would not pass.
    EXPECT_GT(zone.r, inside.r) << "amber zone";
    EXPECT_FALSE(pic.Find("camera", "Camera").empty());
}

// A zone the content gave a look is drawn in it, and so are the zones below
// it; the other zones keep the colour of their kind.
TEST_F(ScreenCaptureTest, ContentGivesItsZonesTheirLook) {
    BuildWorld();
    Tags::Define("Depot");
    GameObject* depot = GameObject::Create("Depot");
    depot->SetTag("Depot");
    // The gate itself carries no tag. It can get the look only through its tagged parent, which is
    // what this test is about.
    GameObject* gate = GameObject::Create("Gate", depot->transform());
    // The gate mirrors the plain zone on the other side of the camera, with the same size and
    // distance, so only the look can explain a different colour.
    gate->transform()->SetPosition({15, 2, 35});
    auto* trigger = gate->AddComponent<BoxCollider>();
    trigger->SetIsTrigger(true);
    trigger->SetSize({10, 4, 10});
    CaptureStyle::Set("depot", CaptureStyle::Tagged("Depot"), CaptureLook{Color(0.1f, 0.2f, 0.9f, 1)});
    Step();
    const Picture pic = ScreenCapture::Render(kW, kH);
    // The picture keeps its own pixels, so the checks on it still hold after the looks are
    // cleared. The second render below then shows the gate without one.
    CaptureStyle::Clear();
    const Vector2 g = pic.view.Project({15, 0, 35}), z = pic.view.Project({-15, 0, 35});
    EXPECT_TRUE(Near(pic.At(static_cast<int>(g.x), static_cast<int>(g.y)), 25, 51, 230)) << "the depot's gate in its look";
    const Pixel zone = pic.At(static_cast<int>(z.x), static_cast<int>(z.y));
    // Amber has clearly more red than blue, while the depot's look is nearly all blue, so the sign
    // of the difference tells the two apart.
    EXPECT_GT(zone.r, zone.b + 40) << "the zone without a look stays amber";

    const Picture plain = ScreenCapture::Render(kW, kH);
    const Pixel cleared = plain.At(static_cast<int>(g.x), static_cast<int>(g.y));
    EXPECT_GT(cleared.r, cleared.b + 40) << "without the style the gate is an amber zone";
}

// A body is drawn at its size also when all it carries is a small renderer
// (a trailer's lamp): the lamp over it, the body's colour around it.
TEST_F(ScreenCaptureTest, ABodyWithOnlyASmallRendererIsDrawnAtItsSize) {
    BuildWorld();
    GameObject* trailer = GameObject::Create("Trailer");
    trailer->transform()->SetPosition({-6, 1.5f, 25});
    trailer->AddComponent<Rigidbody>()->SetIsKinematic(true);
    // The box is 12 long around z 25 and so reaches from 19 to 31. It is the only thing that tells
    // the trailer's real size.
    trailer->AddComponent<BoxCollider>()->SetSize({2.5f, 3, 12});
    GameObject* lamp = GameObject::Create("Lamp", trailer->transform());
    // This puts the lamp at z 19.1, at the very back of the trailer. The two samples at z 25 and
    // 30 are far from it, so they fail if the trailer is drawn only as large as its lamp.
    lamp->transform()->SetLocalPosition({0.9f, 0, -5.9f});
    lamp->transform()->SetLocalScale({0.25f, 0.12f, 0.1f});
    lamp->AddComponent<MeshRenderer>()->SetSharedMaterial(red);
    Step();
    const Picture pic = ScreenCapture::Render(kW, kH);
    const Vector2 middle = pic.view.Project({-6, 0, 25}), front = pic.view.Project({-6, 0, 30});
    // The expected colour is not the red of the lamp's material: a body without a renderer of its
    // own must not borrow the one of its child.
    for (const Vector2& at : {middle, front})
        EXPECT_TRUE(Near(pic.At(static_cast<int>(at.x), static_cast<int>(at.y)), 92, 128, 163))
            << "the trailer's body at " << at.x << "," << at.y;
    EXPECT_FALSE(pic.Find("world", "Trailer").empty());
    const Vector2 t = pic.view.Project(truck->transform()->position());
    EXPECT_TRUE(Near(pic.At(static_cast<int>(t.x), static_cast<int>(t.y)), 230, 25, 25))
        << "a renderer stays drawn over its body";
}

TEST_F(ScreenCaptureTest, ImmediateModeTextFieldsShowTheirText) {
    GameObject::Create("Fields")->AddComponent<FieldShower>();
    // An immediate-mode field exists only because OnGUI draws it, so frames must run after the
    // component is added and before the capture.
    Step(2);
    const Picture pic = ScreenCapture::Render(kW, kH);
    const auto fields = pic.Find("gui-field", "0");
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->text, "192.168.1.20");
    // The field spans x 100 to 400 and y 100 to 140. This point is near its right end, past the
    // text, so it shows the fill and not a letter.
    const Pixel box = pic.At(390, 130);
    EXPECT_GT(box.r + box.g + box.b, 3 * 220) << "the field is a light box on the dark screen";
    int minX = 0, maxX = 0;
    // The area is drawn in from the field by 1 pixel at the sides and 4 at top and bottom, so the
    // field's edge is not counted as ink.
    EXPECT_GT(Ink(pic, Rect{101, 104, 298, 32}, &minX, &maxX), 80) << "its text";
    EXPECT_LT(minX, 115) << "typed text starts at the field's left edge";
    // The right bound leaves a third of the field empty, so text that is centred in it or
    // stretched over it does not pass.
    EXPECT_LT(maxX, 300);
}

// A toggle whose caption is a child text is a check box with its state, not a panel.
TEST_F(ScreenCaptureTest, AToggleWithAChildCaptionShowsItsCheckBoxAndState) {
    GameObject* canvas = GameObject::Create("Canvas");
    GameObject* toggleObject = Placed(GameObject::Create("Manual", canvas->transform()), Rect{500, 300, 340, 62});
    auto* toggle = toggleObject->AddComponent<Toggle>();
    auto* caption = GameObject::Create("Text", toggleObject->transform())->AddComponent<Text>();
    caption->text = "دنده دستی";
    caption->color = Color::white();
    Step();
    // The box is expected at the right end of the row, on the side where right-to-left reading
    // starts: x is 500 + 340 - 40 = 800 and y is 300 + 17 = 317, which centres 28 pixels in a
    // height of 62.
    const Rect check{500 + 340 - 40, 300 + (62 - 28) / 2.0f, 28, 28};
    // Counts the pixels in the check box that have the tick's green. Each match adds 1, as the
    // bool turns into an int.
    auto greens = [&](const Picture& pic) {
        int n = 0;
        for (int y = static_cast<int>(check.y); y < static_cast<int>(check.y + check.height); ++y)
            for (int x = static_cast<int>(check.x); x < static_cast<int>(check.x + check.width); ++x)
                n += Near(pic.At(x, y), 77, 199, 120, 30);
        return n;
    };
    const Picture off = ScreenCapture::Render(kW, kH);
    // The row must be listed as a toggle and not also as a panel, since a panel would hide that it
    // can be switched.
    EXPECT_TRUE(off.Find("panel", "Manual").empty());
    ASSERT_EQ(off.Find("toggle", "Manual").size(), 1u);
    // The sample is 3 pixels in from the left side at half height, so it falls on the fill of the
    // box rather than on its surroundings.
    EXPECT_TRUE(Near(off.At(static_cast<int>(check.x) + 3, static_cast<int>(check.y) + 14), 230, 230, 230, 25))
        << "the empty box";
    // No green at all while the toggle is off makes the later count proof of the tick alone.
    EXPECT_EQ(greens(off), 0);
    ASSERT_EQ(off.Find("label", "Text").size(), 1u);
    EXPECT_GT(Ink(off, off.Find("label", "Text")[0]->box), 60) << "its caption";

    // The second picture is rendered without a step, so the state must be read from the toggle at
    // the time of the capture.
    toggle->SetIsOn(true);
    const Picture on = ScreenCapture::Render(kW, kH);
    EXPECT_GT(greens(on), 40) << "the tick of a toggle that is on";
}

// A panel taller than the picture puts its children in more columns; what
// would lie partly outside the picture (a widget, a world label) is left out.
TEST_F(ScreenCaptureTest, EverythingDrawnLiesWholeInsideThePicture) {
    BuildWorld();
    GameObject* canvas = GameObject::Create("Canvas");
    GameObject* panel = GameObject::Create("Tall", canvas->transform());
    panel->AddComponent<Image>()->color = Color(0.1f, 0.1f, 0.1f, 1);
    // The buttons get no RectTransform, so the capture has to lay them out itself. Ten of them do
    // not fit one column of a picture 540 high.
    for (int i = 0; i < 10; ++i) {
        GameObject* b = GameObject::Create("B" + std::to_string(i), panel->transform());
        b->AddComponent<Button>();
        b->AddComponent<Text>()->text = "دکمه";
    }
    // This button runs from x 860 to 1060 while the picture ends at 960, so half of it would be
    // cut off.
    GameObject* edge = Placed(GameObject::Create("Edge", canvas->transform()), Rect{kW - 100, 40, 200, 62});
    edge->AddComponent<Button>();
    Step();
    // A first picture is made only for its view, which lets the posts below be placed by pixel. It
    // fits the second picture too, as the camera stays where it is.
    const MapView view = ScreenCapture::Render(kW, kH).view;
    auto marker = [&](const std::string& name, float x, float y) {
        GameObject* post = GameObject::Create(name + "Post");
        // Going from pixel to ground keeps the post at the wanted distance from the picture's edge
        // whatever the scale of the map.
        post->transform()->SetPosition(GroundAt(view, x, y));
        post->AddComponent<BoxCollider>()->SetSize({0.3f, 2, 0.3f});
        GameObject* sign = GameObject::Create(name, post->transform());
        sign->AddComponent<Text>()->text = "مقصد";
    };
    marker("Whole", kW / 2.0f, kH / 2.0f);
    // Only 8 pixels from the left edge, so the point itself is inside the picture but a plate
    // around it is not. The label must be left out and not shifted.
    marker("Cut", 8, kH / 2.0f);
    Step();
    const Picture pic = ScreenCapture::Render(kW, kH);

    for (int i = 0; i < 10; ++i) ASSERT_EQ(pic.Find("button", "B" + std::to_string(i)).size(), 1u) << i;
    ASSERT_EQ(pic.Find("panel", "Tall").size(), 1u);
    // More than two button widths of 340 shows that the panel has grown sideways with its columns.
    EXPECT_GT(pic.Find("panel", "Tall")[0]->box.width, 2 * 340.0f) << "two columns of buttons";
    EXPECT_TRUE(pic.Find("button", "Edge").empty()) << "half outside the picture";
    EXPECT_EQ(pic.Find("world-label", "Whole").size(), 1u);
    EXPECT_TRUE(pic.Find("world-label", "Cut").empty()) << "its plate would be cut by the left edge";
    for (const PictureItem& item : pic.items) {
        if (item.kind == "world" || item.kind == "camera") continue;  // the world runs on past the edges
        // Half a pixel of slack on each side allows for boxes that are not on whole pixels.
        EXPECT_TRUE(item.box.x >= -0.5f && item.box.y >= -0.5f && item.box.x + item.box.width <= kW + 0.5f &&
                    item.box.y + item.box.height <= kH + 0.5f)
            << item.kind << " " << item.name;
    }
}

// A shaped text too long for its label is broken in reading order for it
// and drawn inside its box, nothing of it over its neighbours.
TEST_F(ScreenCaptureTest, AShapedTextTooLongForItsLabelStaysInItsBox) {
    GameObject* canvas = GameObject::Create("Canvas");
    const Rect box{300, 200, 260, 60};
    auto* label = Placed(GameObject::Create("Body", canvas->transform()), box)->AddComponent<Text>();
    // The font size and the box are set before LineFits takes the label, as both decide how much
    // text fits on a line.
    label->fontSize = 28;
    label->color = Color::white();
    label->text = RtlShaper::Fix("کامیون‌های تازه با ۲۰ درصد تخفیف، فقط این هفته در همه نمایندگی‌های کشور", false,
                                 true, ScreenCapture::LineFits(*label));
    EXPECT_NE(label->text.find('\n'), std::string::npos) << "broken into lines";
    Step();
    const Picture pic = ScreenCapture::Render(kW, kH);
    // Ink inside the box is checked first, because a label that was not drawn at all would pass
    // the empty neighbours below.
    EXPECT_GT(Ink(pic, box), 100);
    // The four areas touch the box on its left, right, upper and lower side with no gap, so a line
    // that runs over by even a few clear pixels is found.
    for (const Rect& around : {Rect{0, 200, 300, 60}, Rect{560, 200, 400, 60}, Rect{300, 100, 260, 100},
                               Rect{300, 260, 260, 120}})
        EXPECT_EQ(Ink(pic, around), 0) << around.x << "," << around.y;
}

TEST_F(ScreenCaptureTest, InterfaceButtonsLabelsAndPersianTextRightToLeft) {
    BuildWorld();
    GameObject* canvas = GameObject::Create("Canvas");
    auto place = [](GameObject* go, Rect r) { go->AddComponent<RectTransform>()->rect = r; };
    GameObject* on = GameObject::Create("On", canvas->transform());
    on->AddComponent<Button>();
    on->AddComponent<Text>()->text = "شروع";
    place(on, Rect{20, 20, 200, 60});
    GameObject* off = GameObject::Create("Off", canvas->transform());
    off->AddComponent<Button>()->interactable = false;
    off->AddComponent<Text>()->text = "بستن";
    place(off, Rect{20, 100, 200, 60});
    GameObject* label = GameObject::Create("Label", canvas->transform());
    auto* text = label->AddComponent<Text>();
    text->text = "کامیون";
    text->fontSize = 30;
    text->color = Color::white();
    place(label, Rect{300, 200, 600, 60});
    Step();
    const Picture pic = ScreenCapture::Render(kW, kH);

    // Both samples are 10 pixels in from their button's corner, so they hit the fill and miss the
    // caption.
    const Pixel onFill = pic.At(30, 30), offFill = pic.At(30, 110);
    EXPECT_GT(onFill.b, onFill.r + 80) << "an interactable button is blue";
    // Grey is tested as red and blue lying close together, so the exact shade may change. The
    // active button needs a gap of more than 80.
    EXPECT_LT(std::abs(offFill.r - offFill.b), 40) << "a button that is not interactable is grey";

    const auto labels = pic.Find("label", "Label");
    ASSERT_EQ(labels.size(), 1u);
    int minX = 0, maxX = 0;
    EXPECT_GT(Ink(pic, labels[0]->box, &minX, &maxX), 150) << "the label's box holds its text";
    // The box runs from x 300 to 900. The short word must begin beyond its middle at 600 and reach
    // past 800, which text laid out from the left or centred would not do.
    EXPECT_GT(minX, 300 + 300) << "right-to-left text starts at the right edge of its box";
    EXPECT_GT(maxX, 300 + 500);
    // A button's caption is listed as a label of its own under the same object name, apart from
    // the button item.
    const auto onLabel = pic.Find("label", "On");
    ASSERT_EQ(onLabel.size(), 1u);
    EXPECT_GT(Ink(pic, onLabel[0]->box), 50);
}

TEST_F(ScreenCaptureTest, ThePictureIsAPngInTheProfileFolder) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    // Leftovers under the same id are removed next.
    const auto dir = std::filesystem::temp_directory_path() / ("tollvane-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    PlayerPrefs::Open(dir);
    BuildWorld();
    Step();
    const auto path = ScreenCapture::CaptureScreenshot("Tollvane.png");
    // A bare file name lands in the folder given to PlayerPrefs::Open, not in the working folder.
    EXPECT_EQ(path, dir / "Tollvane.png");
    std::ifstream in(path, std::ios::binary);
    // The buffer starts as zeros, so a missing or short file fails the checks instead of leaving
    // them to chance values.
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
    // In a PNG the width is stored at byte 16 and the height at byte 20, both with the high byte
    // first: 0, 0, 3, 192 is 3 * 256 + 192 = 960.
    const unsigned w = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
    const unsigned h = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
    // CaptureScreenshot takes no size, so the file is compared with the screen's size and not with
    // kW and kH.
    EXPECT_EQ(w, static_cast<unsigned>(Screen::width));
    EXPECT_EQ(h, static_cast<unsigned>(Screen::height));
    // A folder that does not exist is not created. The call reports this by an empty path and a
    // line in the log.
    EXPECT_TRUE(ScreenCapture::CaptureScreenshot((dir / "missing" / "x.png").string()).empty());
    EXPECT_TRUE(log().contains("Screen capture failed: cannot write"));

    // A profile folder named relative to the working folder: the file's place is a full path, the same when asked again.
    PlayerPrefs::Open(std::filesystem::relative(dir));
    const auto again = ScreenCapture::PathFor("again.png");
    EXPECT_EQ(again, std::filesystem::weakly_canonical(dir) / "again.png");
    // A full path is handed back unchanged, so a caller can pass on the result of PathFor without
    // it being put under the folder twice.
    EXPECT_EQ(ScreenCapture::PathFor(again.string()), again);
    EXPECT_EQ(ScreenCapture::CaptureScreenshot(again.string()), again);
    EXPECT_TRUE(std::filesystem::is_regular_file(again));
    // The preferences are taken off the folder before it is deleted, so nothing later in the run
    // works on a folder that is gone.
    PlayerPrefs::UseMemoryOnly();
    std::filesystem::remove_all(dir);
}

TEST_F(ScreenCaptureTest, ACaptureReplacesOnlyARegularFileAndWritesThroughALink) {
    // The screenshot key writes here too, so the capture itself must never put a picture in place
    // of a folder, a pipe or a device, and never a regular file in place of a link.
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("tollvane-shot-kinds-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    PlayerPrefs::Open(dir);
    BuildWorld();
    Step();
    // Opening a pipe for writing normally blocks until someone reads it, and nobody does here. The
    // capture has to look at the kind of file first, or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.png");
    // A relative target is resolved from the link's own folder, so this points at the pipe made
    // above.
    fs::create_symlink("pipe.png", dir / "to-pipe.png");
    for (const char* refused : {"pipe.png", "folder.png", "to-pipe.png"}) {
        SCOPED_TRACE(refused);
        // symlink_status does not follow links, so for the third name it tells whether the link
        // itself is still there. Plain status would report the pipe behind it.
        const auto before = fs::symlink_status(dir / refused).type();
        std::string why;
        EXPECT_TRUE(ScreenCapture::CaptureScreenshot(refused, &why).empty());
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(fs::symlink_status(dir / refused).type(), before);
    }
    // The loop saw only the link in its last round, so the pipe is checked once more in case the
    // capture went through the link and replaced it.
    EXPECT_EQ(fs::symlink_status(dir / "pipe.png").type(), fs::file_type::fifo);

    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the capture opens it.
    std::ofstream(dir / "old.png") << "an older picture";
    fs::create_symlink("old.png", dir / "Tollvane.png");
    // The returned path names the file that was really written, the target of the link, and not
    // the name that was asked for.
    EXPECT_EQ(ScreenCapture::CaptureScreenshot("Tollvane.png"), dir / "old.png");
    EXPECT_TRUE(fs::is_symlink(dir / "Tollvane.png"));
    // The old content was 16 bytes, so a size above 1000 shows that a picture was written through
    // the link.
    EXPECT_GT(fs::file_size(dir / "old.png"), 1000u);
    PlayerPrefs::UseMemoryOnly();
    fs::remove_all(dir);
}

}  // namespace
