// The screen capture draws real pixels: the world from above under the main
// camera, each thing in its colour at its projected place, and the interface
// over it with Persian text laid out right to left.

#include "engine/capture/ScreenCapture.h"
#include "engine/capture/CaptureStyle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

constexpr int kW = 960, kH = 540;

class ScreenCaptureTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Tags::Define("MainCamera");
    }
    void TearDown() override {
        CaptureStyle::Clear();
        WorldTest::TearDown();
    }
    // A flat ground, a red box "truck" ahead of a camera that looks north.
    void BuildWorld() {
        auto* ground = GameObject::Create("Ground")->AddComponent<BoxCollider>();
        ground->SetSize({400, 2, 400});
        ground->SetCenter({0, -1, 0});
        red = std::make_shared<Material>("Red");
        red->color = Color(0.9f, 0.1f, 0.1f, 1);
        truck = GameObject::Create("Truck");
        truck->transform()->SetPosition({6, 1, 20});
        truck->transform()->SetLocalScale({2.5f, 2, 8});
        truck->AddComponent<MeshRenderer>()->SetSharedMaterial(red);
        GameObject* zone = GameObject::Create("Zone");
        zone->transform()->SetPosition({-15, 2, 35});
        auto* trigger = zone->AddComponent<BoxCollider>();
        trigger->SetIsTrigger(true);
        trigger->SetSize({10, 4, 10});
        GameObject* cam = GameObject::Create("Camera");
        cam->SetTag("MainCamera");
        cam->transform()->SetPosition({0, 3, 0});
        cam->AddComponent<Camera>();
    }
    static bool Near(const Pixel& p, int r, int g, int b, int tol = 12) {
        return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
    }
    // Pixels inside `box` that differ clearly from the pixel at its corner (the backdrop).
    static int Ink(const Picture& pic, const Rect& box, int* minX = nullptr, int* maxX = nullptr) {
        const Pixel back = pic.At(static_cast<int>(box.x) + 2, static_cast<int>(box.y) + 2);
        int n = 0, lo = 1 << 30, hi = -1;
        for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
            for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
                const Pixel p = pic.At(x, y);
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
    GameObject* truck = nullptr;
    MaterialPtr red;
};

TEST_F(ScreenCaptureTest, TheWorldIsDrawnFromAboveInItsColoursAtTheProjectedPlaces) {
    BuildWorld();
    Step();
    const Picture pic = ScreenCapture::Render(kW, kH);
    ASSERT_EQ(pic.width, kW);
    const Vector2 t = pic.view.Project(truck->transform()->position());
    EXPECT_TRUE(Near(pic.At(static_cast<int>(t.x), static_cast<int>(t.y)), 230, 25, 25)) << "the truck's material";
    EXPECT_GT(t.x, pic.view.Project({0, 3, 0}).x + 30) << "east of the camera is right of it in the picture";
    EXPECT_LT(t.y, pic.view.Project({0, 3, 0}).y) << "ahead of the camera is up";

    // Changing the material's colour changes the pixels.
    red->color = Color(0.1f, 0.2f, 0.9f, 1);
    const Picture blue = ScreenCapture::Render(kW, kH);
    EXPECT_TRUE(Near(blue.At(static_cast<int>(t.x), static_cast<int>(t.y)), 25, 51, 230));

    // The ground outside the camera's footprint, inside it (lighter), and the zone (amber over the ground).
    const Vector2 behind = pic.view.Project({30, 0, -6});
    const Vector2 ahead = pic.view.Project({0, 0, 45});
    const Pixel outside = pic.At(static_cast<int>(behind.x), static_cast<int>(behind.y));
    const Pixel inside = pic.At(static_cast<int>(ahead.x), static_cast<int>(ahead.y));
    EXPECT_GT(outside.g, outside.r) << "grass";
    EXPECT_GT(inside.r + inside.g + inside.b, outside.r + outside.g + outside.b) << "the footprint lightens the ground";
    const Vector2 z = pic.view.Project({-15, 0, 35});
    const Pixel zone = pic.At(static_cast<int>(z.x), static_cast<int>(z.y));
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
    GameObject* gate = GameObject::Create("Gate", depot->transform());
    gate->transform()->SetPosition({15, 2, 35});
    auto* trigger = gate->AddComponent<BoxCollider>();
    trigger->SetIsTrigger(true);
    trigger->SetSize({10, 4, 10});
    CaptureStyle::Set("depot", CaptureStyle::Tagged("Depot"), CaptureLook{Color(0.1f, 0.2f, 0.9f, 1)});
    Step();
    const Picture pic = ScreenCapture::Render(kW, kH);
    CaptureStyle::Clear();
    const Vector2 g = pic.view.Project({15, 0, 35}), z = pic.view.Project({-15, 0, 35});
    EXPECT_TRUE(Near(pic.At(static_cast<int>(g.x), static_cast<int>(g.y)), 25, 51, 230)) << "the depot's gate in its look";
    const Pixel zone = pic.At(static_cast<int>(z.x), static_cast<int>(z.y));
    EXPECT_GT(zone.r, zone.b + 40) << "the zone without a look stays amber";

    const Picture plain = ScreenCapture::Render(kW, kH);
    const Pixel cleared = plain.At(static_cast<int>(g.x), static_cast<int>(g.y));
    EXPECT_GT(cleared.r, cleared.b + 40) << "without the style the gate is an amber zone";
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

    const Pixel onFill = pic.At(30, 30), offFill = pic.At(30, 110);
    EXPECT_GT(onFill.b, onFill.r + 80) << "an interactable button is blue";
    EXPECT_LT(std::abs(offFill.r - offFill.b), 40) << "a button that is not interactable is grey";

    const auto labels = pic.Find("label", "Label");
    ASSERT_EQ(labels.size(), 1u);
    int minX = 0, maxX = 0;
    EXPECT_GT(Ink(pic, labels[0]->box, &minX, &maxX), 150) << "the label's box holds its text";
    EXPECT_GT(minX, 300 + 300) << "right-to-left text starts at the right edge of its box";
    EXPECT_GT(maxX, 300 + 500);
    const auto onLabel = pic.Find("label", "On");
    ASSERT_EQ(onLabel.size(), 1u);
    EXPECT_GT(Ink(pic, onLabel[0]->box), 50);
}

TEST_F(ScreenCaptureTest, ThePictureIsAPngInTheProfileFolder) {
    const auto dir = std::filesystem::temp_directory_path() / ("tollvane-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    PlayerPrefs::Open(dir);
    BuildWorld();
    Step();
    const auto path = ScreenCapture::CaptureScreenshot("Tollvane.png");
    EXPECT_EQ(path, dir / "Tollvane.png");
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
    const unsigned w = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
    const unsigned h = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
    EXPECT_EQ(w, static_cast<unsigned>(Screen::width));
    EXPECT_EQ(h, static_cast<unsigned>(Screen::height));
    EXPECT_TRUE(ScreenCapture::CaptureScreenshot((dir / "missing" / "x.png").string()).empty());
    EXPECT_TRUE(log().contains("Screen capture failed: cannot write"));
    PlayerPrefs::UseMemoryOnly();
    std::filesystem::remove_all(dir);
}

}  // namespace
