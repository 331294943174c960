#include "game/cargo/CancelMissionButton.h"

#include <gtest/gtest.h>

#include "tests/game/cargo/TruckAttachRig.h"

namespace {

using namespace engine;
using namespace cargo_rig;

std::string Line(bool mission, bool attached, bool shown) {
    return std::string("CANCEL BUTTON | Mission: ") + fmt::Bool(mission) + " | Trailer Attached: " +
           fmt::Bool(attached) + " | Button: " + fmt::Bool(shown);
}

class CancelMissionButtonTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        DefineTags();
        button = GameObject::Create("CancelButton");
        watcher = GameObject::Create("CancelWatcher")->AddComponent<CancelMissionButton>();
        watcher->cancelButtonObject = button;
    }
    // A running mission with the trailer hitched to the player truck.
    void StartHitchedMission() {
        manager = MakeManager();
        truck = MakeTruck();
        trailer = MakeTrailer();
        Step();
        HitchForMission(manager, truck, trailer);
    }
    std::size_t Lines() const {
        std::size_t n = 0;
        for (const auto& m : const_cast<CancelMissionButtonTest*>(this)->log().all())
            if (m.rfind("CANCEL BUTTON", 0) == 0) ++n;
        return n;
    }
    GameObject* button = nullptr;
    CancelMissionButton* watcher = nullptr;
    CargoManager* manager = nullptr;
    Truck truck;
    Trailer trailer;
};

TEST_F(CancelMissionButtonTest, HiddenWithoutAMissionAndSilentWhileNothingChanges) {
    Step(3);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_EQ(Lines(), 0u);
    button->SetActive(true);  // shown by something else: hidden again in the next frame
    Step();
    EXPECT_FALSE(button->activeSelf());
}

TEST_F(CancelMissionButtonTest, ShownWhileTheMissionTrailerIsHitchedLoggingOnlyChanges) {
    StartHitchedMission();
    Step(5);
    EXPECT_TRUE(button->activeSelf());
    EXPECT_EQ(log().count(Line(true, true, true)), 1u);
    EXPECT_EQ(Lines(), 1u);

    // After a repair teleport: the mission runs on without a trailer.
    truck.hitch->attachedCargo = nullptr;
    manager->currentCargo = nullptr;
    Step(5);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_EQ(log().count(Line(true, false, false)), 1u);
    EXPECT_EQ(Lines(), 2u);
}

TEST_F(CancelMissionButtonTest, ParkedOrInactiveTruckHidesTheButton) {
    StartHitchedMission();
    Step();
    ASSERT_TRUE(button->activeSelf());
    truck.root->SetActive(false);  // the hitch's object is not active: it does not count
    Step();
    EXPECT_FALSE(button->activeSelf());
    truck.root->SetActive(true);
    truck.hitch->SetEnabled(false);  // a disabled hitch on an active object still holds the trailer
    Step();
    EXPECT_TRUE(button->activeSelf());
    truck.hitch->SetEnabled(true);
    truck.hitch->attachedCargo = nullptr;  // parked: the mission runs, the trailer is not hitched
    Step();
    EXPECT_FALSE(button->activeSelf());
    EXPECT_EQ(log().count(Line(true, false, false)), 2u);
}

}  // namespace
