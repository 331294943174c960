// The older pick-up and drop-off job: markers, loads, reward and panels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Text.h"
#include "game/cargo/EndMove.h"
#include "game/cargo/MoveManager.h"
#include "game/cargo/StartMove.h"
#include "game/garage/CarCode.h"
#include "game/garage/GarageManager.h"
#include "tests/support/WorldTest.h"

namespace {

using namespace engine;

// Both kinds of marker differ only in tag and script. The collider is a trigger, and the tag
// doubles as the object's name, which lets the tests find placed markers by tag.
GameObject* Marker(const char* key, const char* tag, bool start) {
    return World::Get().Template(key, [tag, start] {
        GameObject* m = GameObject::Create(tag);
        m->SetTag(tag);
        m->AddComponent<BoxCollider>()->SetIsTrigger(true);
        if (start) m->AddComponent<StartMove>();
        else m->AddComponent<EndMove>();
        return m;
    });
}

class MoveManagerTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        for (const char* t : {"StartMove", "EndMove"}) Tags::Define(t);
        // A fixed seed makes the random choices repeatable. The tests still accept either
        // position, so they do not depend on which one this seed picks.
        Random::InitState(7);
        GameObject* truck = GameObject::Create("Truck");
        rig = truck->AddComponent<CarCode>();
        // Three load points hang under the truck; Loads counts what is placed beneath them.
        for (int i = 0; i < 3; ++i) rig->Bar.emplace_back(GameObject::Create("Load" + std::to_string(i), truck->transform())->transform());
        job = GameObject::Create("MoveManager")->AddComponent<MoveManager>();
        job->Price = 300;
        job->StartModel = Marker("test/Pickup", "StartMove", true);
        job->EndModel = Marker("test/Dropoff", "EndMove", false);
        job->ModelMove = World::Get().Template("test/Crate", [] { return GameObject::Create("Crate"); });
        // Pick-ups lie at z 10 and 20, drop-offs at 100 and 200, so a marker's z alone tells which
        // list it was placed from.
        for (float z : {10.0f, 20.0f}) {
            GameObject* p = GameObject::Create("Pickup");
            p->transform()->SetPosition({0, 0, z});
            job->StartPosition.emplace_back(p->transform());
        }
        for (float z : {100.0f, 200.0f}) {
            GameObject* p = GameObject::Create("Dropoff");
            p->transform()->SetPosition({0, 0, z});
            job->EndPositions.emplace_back(p->transform());
        }
        // The panels start hidden, so one that is active later was opened by the job or a marker.
        for (auto* panel : {&startPanel, &endPanel, &scorePanel}) {
            *panel = GameObject::Create("Panel");
            (*panel)->SetActive(false);
        }
        job->Panel_StartMove = startPanel;
        job->Panel_EndMove = endPanel;
        job->Panel_Score = scorePanel;
        job->ShowScore = GameObject::Create("Score")->AddComponent<Text>();
        job->currency = GameObject::Create("Coins")->AddComponent<Text>();
        Step();  // the manager places the first pick-up marker
    }
    static std::vector<GameObject*> Tagged(const char* tag) { return GameObject::FindGameObjectsWithTag(tag); }
    // Sums the children of the load points: one crate on each of the three gives 3, and an emptied
    // truck gives 0.
    int Loads() const {
        int n = 0;
        for (const auto& m : rig->Bar) n += static_cast<int>(m->children().size());
        return n;
    }
    CarCode* rig = nullptr;
    MoveManager* job = nullptr;
    GameObject* startPanel = nullptr;
    GameObject* endPanel = nullptr;
    GameObject* scorePanel = nullptr;
};

TEST_F(MoveManagerTest, AJobRunsFromPickUpToDropOffAndPays) {
    ASSERT_EQ(Tagged("StartMove").size(), 1u);
    const float pz = Tagged("StartMove")[0]->transform()->position().z;
    EXPECT_TRUE(pz == 10.0f || pz == 20.0f);

    // Driving through the pick-up marker opens and closes the start panel; any collider will do.
    auto* trigger = Tagged("StartMove")[0]->GetComponent<StartMove>();
    auto* anyone = GameObject::Create("Anyone")->AddComponent<BoxCollider>();
    trigger->OnTriggerEnter(*anyone);
    EXPECT_TRUE(startPanel->activeSelf());
    trigger->OnTriggerExit(*anyone);
    EXPECT_FALSE(startPanel->activeSelf());

    // The panel is opened again so that the check after StartMove shows the job itself closing it.
    trigger->OnTriggerEnter(*anyone);
    job->StartMove();
    // Markers are counted by tag after a step, when the removed pick-up is gone and the drop-off
    // is in place.
    Step();
    EXPECT_EQ(Loads(), 3);
    EXPECT_FALSE(startPanel->activeSelf());
    EXPECT_TRUE(scorePanel->activeSelf());
    EXPECT_EQ(job->ShowScore->text, "300");
    EXPECT_TRUE(Tagged("StartMove").empty());
    ASSERT_EQ(Tagged("EndMove").size(), 1u);
    const float dz = Tagged("EndMove")[0]->transform()->position().z;
    EXPECT_TRUE(dz == 100.0f || dz == 200.0f);

    // The drop-off panel stays open once the marker was entered.
    auto* drop = Tagged("EndMove")[0]->GetComponent<EndMove>();
    drop->OnTriggerEnter(*anyone);
    // Leaving must have no effect here, unlike at the pick-up marker, where it closes the panel.
    drop->OnTriggerExit(*anyone);
    EXPECT_TRUE(endPanel->activeSelf());

    // A known balance makes the payment visible: 1000 plus the price of 300 is 1300, in the
    // account and in the coin text.
    GarageManager::SetFakeGold(1000);
    job->EndMove();
    Step();
    EXPECT_EQ(GarageManager::FakeGold(), 1300);
    EXPECT_EQ(job->currency->text, "1300");
    EXPECT_EQ(Loads(), 0);
    EXPECT_TRUE(Tagged("EndMove").empty());
    // Ending a job places the next pick-up marker, so another job can start at once.
    EXPECT_EQ(Tagged("StartMove").size(), 1u);
    EXPECT_FALSE(endPanel->activeSelf());
    EXPECT_FALSE(scorePanel->activeSelf());
}

TEST_F(MoveManagerTest, TheEndRemovesOnlyItsOwnMarkerAndAnEndWithoutAStartDoesNothing) {
    // A delivery destination shares the tag and stands first in the scene.
    GameObject* destination = GameObject::Create("Destination");
    // Removing the first object found by this tag would take the destination instead of the job's
    // own marker.
    destination->SetTag("EndMove");
    GarageManager::SetFakeGold(1000);
    job->EndMove();  // never started
    Step();
    EXPECT_EQ(GarageManager::FakeGold(), 1000);
    // The waiting pick-up marker must survive an end that had no start, and the balance stays at
    // 1000.
    EXPECT_EQ(Tagged("StartMove").size(), 1u);
    EXPECT_FALSE(destination->markedForDestroy());

    job->StartMove();
    // No step lies between start and end, so the job must find its own fresh marker and pay even
    // within one frame.
    job->EndMove();
    Step();
    // Tested with IsNone before anything else, since the object would count as none had it been
    // destroyed.
    EXPECT_FALSE(IsNone(destination));
    EXPECT_EQ(Tagged("EndMove").size(), 1u);  // the destination alone
    EXPECT_EQ(GarageManager::FakeGold(), 1300);
}

}  // namespace
