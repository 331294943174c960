// Animators: states by name hash, playing at a normalised time, rebinding and
// advancing by hand and with the frame.

#include <gtest/gtest.h>

#include <functional>

#include "engine/Engine.h"
#include "engine/anim/Animator.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;

namespace {

// One controller with two layers serves the tests: Idle and OpenJack on the first, called "Base
// Layer" in full paths, and Wave on "Upper". Idle and Wave, the first states added to their
// layers, are the ones the layers start in and Rebind returns to.
class AnimatorTest : public testing_support::CoreWorldTest {
protected:
    void SetUp() override {
        CoreWorldTest::SetUp();
        controller = std::make_shared<AnimatorController>();
        controller->AddState("Idle", 1.0f, 0, true);
        // At a length of 2 s, a step of 0.1 s moves the normalised time by 0.05. The sums in the
        // frame tests rest on this.
        controller->AddState("OpenJack", 2.0f);
        const int upper = controller->AddLayer("Upper");
        controller->AddState("Wave", 0.5f, upper);
        animator = GameObject::Create("Jack")->AddComponent<Animator>();
        // Further animators in the tests share this controller. It holds the states, while each
        // animator keeps its own current state and time.
        animator->runtimeAnimatorController = controller;
    }
    AnimatorControllerPtr controller;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, HashIsTheCrcOfTheName) {
    EXPECT_EQ(Animator::StringToHash("OpenJack"), 784339260);
    // The 32-bit checksum is held in a signed int, so a value with the top bit set comes out
    // negative: 3304751142 reads as -990216154.
    EXPECT_EQ(Animator::StringToHash("Base Layer.OpenJack"), -990216154);
    EXPECT_EQ(Animator::StringToHash(""), 0);
}

TEST_F(AnimatorTest, StatesAreKnownByNameAndFullPathOnTheirOwnLayer) {
    EXPECT_EQ(animator->layerCount(), 2);
    EXPECT_TRUE(animator->HasState(0, Animator::StringToHash("OpenJack")));
    EXPECT_TRUE(animator->HasState(0, Animator::StringToHash("Base Layer.OpenJack")));
    // A short name is looked up only on the layer asked for. OpenJack exists, but not on layer 1.
    EXPECT_FALSE(animator->HasState(1, Animator::StringToHash("OpenJack")));
    EXPECT_TRUE(animator->HasState(1, Animator::StringToHash("Upper.Wave")));
    // The layer's name is part of the full path, so a known state under the wrong prefix is
    // unknown.
    EXPECT_FALSE(animator->HasState(0, Animator::StringToHash("Upper.OpenJack")));
    // A layer index past the end answers false instead of failing.
    EXPECT_FALSE(animator->HasState(5, Animator::StringToHash("OpenJack")));
}

TEST_F(AnimatorTest, PlaysAStateAtANormalizedTimeAndReportsIt) {
    animator->Play(Animator::StringToHash("Base Layer.OpenJack"), 0, 0.25f);
    // A zero step adds no time, so the state still stands at exactly the 0.25 it was played at.
    animator->Update(0);
    AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("OpenJack"));
    EXPECT_TRUE(info.IsName("Base Layer.OpenJack"));
    EXPECT_FALSE(info.IsName("Idle"));
    EXPECT_EQ(info.fullPathHash, Animator::StringToHash("Base Layer.OpenJack"));
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.25f);
    EXPECT_FLOAT_EQ(info.length, 2.0f);

    animator->speed = 2;
    // The step of 0.25 s at speed 2 is 0.5 s of play, a quarter of the 2 s state: 0.25 + 0.25 =
    // 0.5.
    animator->Update(0.25f);  // 0.5 s of a 2 s state
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(1).IsName("Wave")) << "the other layer keeps its default";
}

TEST_F(AnimatorTest, PlayWithoutATimeKeepsAPlayingStateAndRestartsAnother) {
    animator->Play("OpenJack", 0, 0.6f);
    // With no time given, playing the state that is already current leaves it where it is, at 0.6.
    animator->Play("OpenJack");
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.6f);
    // Going to Idle in between makes OpenJack a different state from the current one, so the next
    // Play starts it from 0 rather than going back to 0.6.
    animator->Play("Idle", 0, 0.3f);
    animator->Play("OpenJack");
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    animator->Play("Wave", -1, 0.5f);  // layer -1: the first layer that has it
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(1).IsName("Wave"));
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(1).normalizedTime, 0.5f);
}

TEST_F(AnimatorTest, UnknownStateWarnsAndChangesNothing) {
    animator->Play("OpenJack", 0, 0.4f);
    animator->Play("Base Layer.Missing", 0, 0.0f);
    // Wave exists on layer 1, but an explicit layer is not widened to a search. This miss and the
    // one above give the two warnings counted below.
    animator->Play("Wave", 0, 0.0f);  // on another layer than asked
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("OpenJack"));
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.4f);
    EXPECT_EQ(log().count("Animator.Play: state could not be found"), 2u);
}

TEST_F(AnimatorTest, RebindReturnsEveryLayerToItsDefaultAtTheStart) {
    animator->Play("OpenJack", 0, 0.9f);
    animator->Play("Wave", 1, 0.2f);
    // Both layers have been moved off their start, so a rebind that reset only the first would be
    // caught by the last check on layer 1.
    animator->Rebind();
    animator->Update(0);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(1).normalizedTime, 0.0f);
    // Asking for a layer that does not exist gives an empty info with hash 0.
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(7).fullPathHash, 0) << "no such layer";
}

TEST_F(AnimatorTest, FrameAdvancesEnabledAnimatorsOnTheirClock) {
    Animator* loading = GameObject::Create("Spinner")->AddComponent<Animator>();
    loading->runtimeAnimatorController = controller;
    loading->updateMode = AnimatorUpdateMode::UnscaledTime;
    loading->cullingMode = AnimatorCullingMode::AlwaysAnimate;
    Animator* off = GameObject::Create("Off")->AddComponent<Animator>();
    off->runtimeAnimatorController = controller;
    off->SetEnabled(false);
    // All three start at 0 in the same state, so any later difference comes from their clock or
    // from being enabled.
    for (Animator* a : {animator, loading, off}) a->Play("OpenJack", 0, 0.0f);

    Time::timeScale = 0;  // a loading wait: scaled time stands still
    // Ten steps of 0.1 s are 1 s of real time, half of the 2 s state for the unscaled animator and
    // nothing for the scaled one.
    Step(10, 0.1f);      // one second of real time
    Time::timeScale = 1;
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    EXPECT_NEAR(loading->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(off->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);

    // With scaled time running again, 5 x 0.1 s = 0.5 s moves the first animator to 0.25.
    Step(5, 0.1f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-5f);
    animator->gameObject()->SetActive(false);
    Step(5, 0.1f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-5f) << "inactive: no advance";
}

TEST_F(AnimatorTest, TheFrameAdvancesWhatIsEnabledRightAfterEachChange) {
    Animator* off = GameObject::Create("Off")->AddComponent<Animator>();
    off->runtimeAnimatorController = controller;
    off->SetEnabled(false);
    // Left out of the loop that plays OpenJack, as it has no states until its row below gives it a
    // controller.
    Animator* bare = GameObject::Create("Bare")->AddComponent<Animator>();  // no controller yet
    Animator* gone = GameObject::Create("Gone")->AddComponent<Animator>();
    gone->runtimeAnimatorController = controller;
    Animator* late = nullptr;
    const auto time = [](Animator* a) { return a->GetCurrentAnimatorStateInfo(0).normalizedTime; };
    for (Animator* a : {animator, off, gone}) a->Play("OpenJack", 0, 0.0f);
    Step(2, 0.1f);
    // Two steps of 0.1 s are 0.2 s of a 2 s state, hence 0.1. This shows that frames advance the
    // enabled animator before the changes begin.
    ASSERT_NEAR(time(animator), 0.1f, 1e-5f);
    ASSERT_FLOAT_EQ(time(off), 0.0f);
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> holds;
    };
    // Shared by the rows through reference capture: change stores the time just before the step,
    // and holds compares with it just after.
    float was = 0;
    const Case cases[] = {
        {"a disabled animator enabled", [&] { off->SetEnabled(true); was = time(off); },
         [&] { return time(off) > was; }},
        {"an enabled animator disabled", [&] { animator->SetEnabled(false); was = time(animator); },
         [&] { return time(animator) == was; }},
        {"it is enabled again", [&] { animator->SetEnabled(true); was = time(animator); },
         [&] { return time(animator) > was; }},
        {"an animator given a controller", [&] {
             // The component was enabled long before it had anything to play, so receiving a
             // controller must be enough for the next frame to advance it.
             bare->runtimeAnimatorController = controller;
             bare->Play("OpenJack", 0, 0.0f);
         }, [&] { return time(bare) > 0; }},
        {"an animator destroyed", [&] { DestroyImmediate(gone->gameObject()); was = time(off); },
         [&] { return time(off) > was; }},
        {"an animator added", [&] {
             // The lambdas capture the pointer by reference because it is still null when the
             // table is built. The last two rows use the object made here.
             late = GameObject::Create("Late")->AddComponent<Animator>();
             late->runtimeAnimatorController = controller;
             late->Play("OpenJack", 0, 0.0f);
         }, [&] { return time(late) > 0; }},
        {"its object deactivated", [&] { late->gameObject()->SetActive(false); was = time(late); },
         [&] { return time(late) == was; }},
        {"its object activated again", [&] { late->gameObject()->SetActive(true); was = time(late); },
         [&] { return time(late) > was; }},
    };
    // The rows build on each other and must run in order: the destroyed row watches the animator
    // enabled by the first. Eight steps add at most 0.4 to any time, so no state reaches its end
    // and stalls or wraps.
    for (const Case& c : cases) {
        c.change();
        Step(1, 0.1f);
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

}  // namespace
