// What the player would see, captured from the real scenes: the driving
// scene's truck in its body colour where the camera sees it, its trailers,
// labels and toggle, the first scene's Persian buttons and its message over the
// advertisement, the multiplayer scene's fields and controls; and the `shot`
// command of the program.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "content/Game.h"
#include "content/driving/Driving.h"
#include "content/start/Start.h"
#include "content/multiplayer/Multiplayer.h"
#include "engine/Engine.h"
#include "engine/ads/Morvik.h"
#include "engine/core/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/capture/ScreenCapture.h"
#include "game/app/FirstScene.h"
#include "game/app/NativeBannerScene.h"
#include "game/app/RewardedScene.h"
#include "tests/support/Process.h"
#include "tests/support/Tollvane.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Loads real scenes, renders them into a 1920 by 1080 Picture and checks what was drawn. A Picture
// offers its pixels, the list of drawn items, searched by kind and name, and the view that turns a
// world position into a pixel. Colour checks prove that something is visible, item checks that it
// is there with the right text. Frames must run between loading and rendering. The last test
// drives the separate program instead and reads its output and files.
class ScreenshotTest : public testing_support::WorldTest {
protected:
    // FirstScene and Morvik keep static state that would carry over from one test to the next, so
    // it is cleared both here and in TearDown. The network state is fixed, so the scenes do not
    // depend on the machine's own connection.
    void SetUp() override {
        WorldTest::SetUp();
        FirstScene::ResetState();
        ads::Morvik::Reset();
        Platform::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        content::RegisterGame();
    }
    void TearDown() override {
        FirstScene::ResetState();
        ads::Morvik::Reset();
        WorldTest::TearDown();
    }
    // A Color runs from 0 to 1 and a Pixel from 0 to 255. The tolerance applies to each channel
    // separately and alpha is ignored: 0.36 becomes 91.8, so with the default of 14 the values 78
    // to 105 pass.
    static bool Near(const Pixel& p, const Color& c, int tol = 14) {
        return std::abs(p.r - c.r * 255) <= tol && std::abs(p.g - c.g * 255) <= tol && std::abs(p.b - c.b * 255) <= tol;
    }
    // Pixels of `box` that differ clearly from its corner pixel.
    static int Ink(const Picture& pic, const Rect& box) {
        // Taken one pixel inside the corner, past the box's edge. It serves as the background, so
        // the box must not have text at that spot.
        const Pixel back = pic.At(static_cast<int>(box.x) + 1, static_cast<int>(box.y) + 1);
        int n = 0;
        for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
            for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
                const Pixel p = pic.At(x, y);
                // The three channel differences are summed: 40 in each makes 120 and does not
                // count, 41 in each makes 123 and does. This leaves out faint shading and the
                // softest edges of the letters.
                n += std::abs(p.r - back.r) + std::abs(p.g - back.g) + std::abs(p.b - back.b) > 120;
            }
        return n;
    }
};

TEST_F(ScreenshotTest, TheDrivingSceneShowsTheTruckInItsBodyColourAndTheCoinLabel) {
    SceneManager::LoadSceneNow(content::driving::kSceneName);
    Step(5);
    GameObject* truck = GameObject::FindWithTag("CarPlayer");
    ASSERT_NE(truck, nullptr);
    Transform* cab = truck->transform()->FindDeep("Bed");  // body-coloured, nothing fitted over it
    ASSERT_NE(cab, nullptr);
    // The expected colour is read from the material itself, so the test holds whatever body colour
    // the truck has.
    const MaterialPtr body = cab->gameObject()->GetComponent<MeshRenderer>()->sharedMaterials()[0];
    const Picture pic = ScreenCapture::Render(1920, 1080);
    // Projects with the view stored in the picture, which matches the pixels even if the camera
    // moves afterwards.
    const Vector2 at = pic.view.Project(cab->position());
    const Pixel p = pic.At(static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_NEAR(p.r, body->color.r * 255, 3);
    EXPECT_NEAR(p.g, body->color.g * 255, 3);
    EXPECT_NEAR(p.b, body->color.b * 255, 3);
    // Pixel rows count downwards from the top, so a y above 540 lies in the lower half of the 1080
    // rows.
    EXPECT_GT(at.y, 540) << "the truck is seen ahead of the camera, in the lower half";

    const auto coins = pic.Find("label", "CoinText");
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0]->text, "5000");
    EXPECT_GT(Ink(pic, coins[0]->box), 100) << "the label's box holds its digits";
    EXPECT_FALSE(pic.Find("world-label", "Title").empty()) << "the trailers' names stand on the map";
}

TEST_F(ScreenshotTest, TheFirstSceneShowsItsPersianButtons) {
    SceneManager::LoadSceneNow(content::start::kSceneName);
    Step(3);
    const Picture pic = ScreenCapture::Render(1920, 1080);
    for (const char* name : {"DriveButton", "SettingsButton", "RewardedVideoButton"}) {
        // A button is drawn as two items under the same name, one of kind "button" and one of kind
        // "label" for its caption. Finding the item does not prove the letters were drawn, so the
        // ink in its box is counted too.
        const auto buttons = pic.Find("button", name);
        ASSERT_EQ(buttons.size(), 1u) << name;
        const auto labels = pic.Find("label", name);
        ASSERT_EQ(labels.size(), 1u) << name;
        EXPECT_GT(Ink(pic, labels[0]->box), 200) << name;
    }
    EXPECT_TRUE(pic.Find("button", "CloseSettingsButton").empty()) << "the closed settings panel is not drawn";
    EXPECT_FALSE(pic.Find("window", "0").empty()) << "the frame-rate overlay";
}

TEST_F(ScreenshotTest, TheDrivingSceneShowsItsTrailersAtTheirSizeTheResetLabelAndTheGearToggle) {
    SceneManager::LoadSceneNow(content::driving::kSceneName);
    Step(5);
    const Picture pic = ScreenCapture::Render(1920, 1080);
    GameObject* trailer = GameObject::Find("Trailer 1");
    ASSERT_NE(trailer, nullptr);
    // Ahead of the trailer's middle, clear of its name plate: the trailer's body, not the road under it.
    const Vector2 at = pic.view.Project(trailer->transform()->position() + trailer->transform()->forward() * 3.0f);
    // The colour becomes about 92, 128 and 163 in pixel values, with 14 allowed either way for the
    // shading.
    EXPECT_TRUE(Near(pic.At(static_cast<int>(at.x), static_cast<int>(at.y)), Color(0.36f, 0.50f, 0.64f, 1)))
        << "trailer 1 at " << at.x << "," << at.y;

    const auto reset = pic.Find("label", "ResetButton");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0]->text, "بازنشانی کامیون");
    EXPECT_GT(Ink(pic, reset[0]->box), 100);
    EXPECT_EQ(pic.Find("toggle", "ManualGearToggle").size(), 1u);
    EXPECT_TRUE(pic.Find("panel", "ManualGearToggle").empty()) << "a toggle, not a panel of its caption";
}

TEST_F(ScreenshotTest, TheRewardedVideosMessageIsDrawnOverTheNativeBanner) {
    SceneManager::LoadSceneNow(content::start::kSceneName);
    auto* banner = FindObjectOfType<NativeBannerScene>();
    ASSERT_NE(banner, nullptr);
    // The advertisement arrives over real time as well as frames, hence the sleep beside Step. The
    // loop ends as soon as it is there and gives up after 200 rounds, at least one second.
    for (int i = 0; i < 200 && !banner->nativeAd; ++i) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(banner->nativeAd) << "the banner is shown";
    // The panel is switched on directly, so the test needs no failing video.
    FindObjectOfType<RewardedScene>()->panelerror->SetActive(true);
    Step();
    const Picture pic = ScreenCapture::Render(1920, 1080);
    // Where the error panel lies over the banner's icon: the panel's dark fill, not the icon's picture.
    const Pixel p = pic.At(630, 600);
    EXPECT_LT(p.r + p.g + p.b, 120) << int(p.r) << "," << int(p.g) << "," << int(p.b);
    // The place of an item in the list is its place in the drawing order, and a later item covers
    // an earlier one. A name that is missing gives the list's size, so a missing icon fails the
    // comparison below.
    const auto order = [&](const char* name) {
        for (std::size_t i = 0; i < pic.items.size(); ++i)
            if (pic.items[i].name == name) return i;
        return pic.items.size();
    };
    EXPECT_LT(order("BannerIcon"), order("RewardErrorPanel"));
}

TEST_F(ScreenshotTest, TheMultiplayerSceneShowsItsFieldsAndTheControlsToLeaveIt) {
    SceneManager::LoadSceneNow(content::multiplayer::kSceneName);
    Step(3);
    const Picture pic = ScreenCapture::Render(1920, 1080);
    // GUI fields are named by their index, so "1" is the second field, the port.
    const auto port = pic.Find("gui-field", "1");
    ASSERT_EQ(port.size(), 1u);
    EXPECT_EQ(port[0]->text, "7777");
    EXPECT_GT(Ink(pic, port[0]->box), 40) << "the port is written in its field";
    for (const char* name : {"PauseButton", "SettingsButton", "ResetButton"}) {
        const auto labels = pic.Find("label", name);
        ASSERT_EQ(labels.size(), 1u) << name;
        EXPECT_GT(Ink(pic, labels[0]->box), 100) << name;
    }
    EXPECT_FALSE(pic.Find("window", "0").empty()) << "the frame-rate overlay";
}

// Runs the program as a separate process, so it needs no world fixture. The process id in the
// folder name keeps test runs at the same time apart.
TEST(ShotCommand, CapturesIntoTheProfileFolderAndReportsAFailure) {
    const fs::path dir = fs::temp_directory_path() / ("tollvane-shot-cmd-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Without a name, `shot` writes Tollvane.png; with one, it uses that name inside the profile
    // folder. F11 goes down, stays down for three frames and is then released.
    const auto ok = testing_support::RunTollvaneScript(dir / "profile", "ok",
                                                       "frames 3\nshot\nshot menu.png\nkey down F11\nframes 3\n"
                                                       "key up F11\nframes 2\n");
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_NE(ok.out.find("shot " + (dir / "profile" / "Tollvane.png").string() + "\n"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("shot " + (dir / "profile" / "menu.png").string() + "\n"), std::string::npos) << ok.out;
    std::size_t captures = 0;
    for (std::size_t at = ok.err.find("Screen captured to "); at != std::string::npos;
         at = ok.err.find("Screen captured to ", at + 1))
        ++captures;
    // F11 captures again in every frame it is held. These lines go to the error stream, and the
    // total of three shows that the two `shot` commands add none there.
    EXPECT_EQ(captures, 3u) << "F11 held for three frames";
    EXPECT_GT(fs::file_size(dir / "profile" / "Tollvane.png"), 10000u);

    // Both lines are expected to fail, each with its own line number in the message: the script
    // goes on after the first error, and the exit status still reports failure.
    const auto bad = testing_support::RunTollvaneScript(dir / "profile", "bad", "shot no/such/folder/x.png\nshot a b\n");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.out.find("error: line 1: the screen could not be captured to '" +
                           (dir / "profile" / "no/such/folder/x.png").string() + "'"),
              std::string::npos)
        << bad.out;
    EXPECT_NE(bad.out.find("error: line 2: shot takes at most one file name"), std::string::npos) << bad.out;
    fs::remove_all(dir);
}

}  // namespace
