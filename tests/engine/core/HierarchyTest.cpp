// Templates and Instantiate, transforms and their hierarchy.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/Engine.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
using core_test::Journal;
using core_test::JournalOf;
using core_test::Recorder;

namespace {

// Checks each component on its own with an absolute tolerance. A mismatch doesn't stop the test,
// so one wrong pose still lets the later checks report. The default suits composed positions;
// angles read back as Euler values pass a wider 1e-3.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
// q and -q describe the same turn, so two equal rotations may give a dot product of 1 or of -1;
// taking the absolute value accepts both. This holds for unit quaternions, whose product is 1 in
// size only when they agree.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b) { EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f); }

// Records where its object stood when it woke.
struct PoseAtAwake : Recorder {
    Vector3 position{};
    Vector3 localPosition{};
    // The pose is copied during Awake itself, so one that was applied only after waking would show
    // as a mismatch in the tests. The base call keeps this component's own entry in the journal.
    void Awake() override {
        position = transform()->position();
        localPosition = transform()->localPosition();
        Recorder::Awake();
    }
};

class HierarchyTest : public testing_support::CoreWorldTest {
protected:
    void SetUp() override {
        CoreWorldTest::SetUp();
        // The journal is shared by all recorders, so entries left by an earlier test would break
        // the exact comparisons below.
        Journal().clear();
    }
    // A crate at local (1, 2, 3) turned 90 degrees about y, with a lid one metre up.
    static GameObject* Crate() {
        // The name is the key: a second call with "test-crate" returns the object built before and
        // does not run the builder again. Tests can therefore call Crate() wherever they need the
        // template, and get the same pointer.
        return World::Get().Template("test-crate", [] {
            GameObject* root = GameObject::Create("Crate");
            root->transform()->SetLocalPosition({1, 2, 3});
            root->transform()->SetLocalRotation(math::Euler(0, 90, 0));
            // A recorder without a label writes under its object's name, as "After" does further
            // down. Copies are named "Crate(Clone)", so the label, which is copied with the
            // component, is what makes their entries read "crate.".
            root->AddComponent<PoseAtAwake>()->label = "crate";
            GameObject* lid = GameObject::Create("Lid", root->transform());
            lid->transform()->SetLocalPosition({0, 1, 0});
            lid->AddComponent<Recorder>()->label = "lid";
            return root;
        });
    }
};

TEST_F(HierarchyTest, TemplateIsBuiltOnceAndGetsNoCallbacks) {
    GameObject* t = Crate();
    EXPECT_EQ(Crate(), t);
    EXPECT_TRUE(t->isTemplate());
    EXPECT_FALSE(BelongsToLoadedScene(t));
    // Two whole frames pass, so a Start or an Update that reached the template would be in the
    // journal by now, not just an Awake.
    Step(2);
    EXPECT_TRUE(Journal().empty());
    // Inspectable like any object, and outside every search.
    EXPECT_EQ(t->GetComponent<PoseAtAwake>()->label, "crate");
    EXPECT_EQ(t->transform()->Find("Lid")->gameObject()->GetComponent<Recorder>()->label, "lid");
    EXPECT_EQ(GameObject::Find("Crate"), nullptr);
    EXPECT_TRUE(FindObjectsOfType<Recorder>(true).empty());
}

TEST_F(HierarchyTest, InstantiateAtAWorldPose) {
    const Vector3 pos{10, 0, -5};
    const Quaternion rot = math::Euler(0, 180, 0);
    GameObject* c = Instantiate(Crate(), pos, rot);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), "Crate(Clone)");
    EXPECT_FALSE(c->isTemplate());
    ExpectNear(c->transform()->position(), pos);
    ExpectSameRotation(c->transform()->rotation(), rot);
    // The lid sits on the axis of the turn: 180 degrees about y leave its offset (0, 1, 0) as it
    // is, so it ends at (10, 1, -5).
    ExpectNear(c->transform()->Find("Lid")->position(), pos + Vector3(0, 1, 0));
    // Awake runs once the copy stands at its pose, after the whole tree exists.
    ExpectNear(c->GetComponent<PoseAtAwake>()->position, pos);
    // Each component gets its Awake and OnEnable as a pair before the next one is woken, and the
    // parent comes before the child.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"crate.Awake", "crate.OnEnable", "lid.Awake", "lid.OnEnable"}));
    // A fresh tree each time; the template stays as it was.
    GameObject* d = Instantiate(Crate(), pos, rot);
    EXPECT_NE(d, c);
    // The first copy was placed at (10, 0, -5). Had that pose been written to the template instead
    // of the copy, the local position would no longer read (1, 2, 3).
    ExpectNear(Crate()->transform()->localPosition(), {1, 2, 3});
}

TEST_F(HierarchyTest, InstantiateUnderAParentKeepsTheTemplatesLocalPose) {
    GameObject* parent = GameObject::Create("Parent");
    // The parent is both moved and turned, so that keeping the local pose and keeping the world
    // pose give clearly different results.
    parent->transform()->SetPositionAndRotation({100, 0, 0}, math::Euler(0, 90, 0));
    GameObject* c = Instantiate(Crate(), parent->transform());
    EXPECT_EQ(c->transform()->parent(), parent->transform());
    ExpectNear(c->transform()->localPosition(), {1, 2, 3});
    ExpectSameRotation(c->transform()->localRotation(), math::Euler(0, 90, 0));
    // Worked out: the parent's quarter turn takes x to -z and z to x, so (1, 2, 3) becomes (3, 2,
    // -1), and adding (100, 0, 0) gives (103, 2, -1).
    ExpectNear(c->transform()->position(), parent->transform()->TransformPoint({1, 2, 3}));
    ExpectNear(c->GetComponent<PoseAtAwake>()->localPosition, {1, 2, 3});

    // Keeping the world pose instead.
    GameObject* w = Instantiate(Crate(), parent->transform(), true);
    ExpectNear(w->transform()->position(), {1, 2, 3});
    // At a world pose under a parent.
    GameObject* p = Instantiate(Crate(), Vector3(5, 5, 5), math::identity(), parent->transform());
    ExpectNear(p->transform()->position(), {5, 5, 5});
    EXPECT_EQ(p->transform()->parent(), parent->transform());
}

TEST_F(HierarchyTest, InstantiateUnderAnInactiveParentWakesOnActivation) {
    GameObject* parent = GameObject::Create("Parent");
    // The parent has to be inactive before the copy is made; under an active one the copy would
    // wake inside Instantiate and the journal would not be empty.
    parent->SetActive(false);
    GameObject* c = Instantiate(Crate(), parent->transform());
    EXPECT_TRUE(Journal().empty());
    EXPECT_FALSE(c->activeInHierarchy());
    parent->SetActive(true);
    // Activating the parent delivers the Awake that was held back, and delivers it once.
    EXPECT_EQ(JournalOf("crate.Awake").size(), 1u);
}

TEST_F(HierarchyTest, InstantiateWhileASceneBuildsWakesWithTheWholeScene) {
    SceneManager::RegisterScene("hierarchy-build", [] {
        Instantiate(Crate(), Vector3(0, 0, 0), math::identity());
        // This marker is written after Instantiate has returned. If the copy woke inside that
        // call, as it does outside a scene build, "crate.Awake" would stand before it.
        Journal().push_back("builder-done");
        GameObject::Create("After")->AddComponent<Recorder>();
    });
    SceneManager::LoadSceneNow("hierarchy-build");
    // Stops the test here when nothing was recorded, since front() on an empty vector is
    // undefined.
    ASSERT_FALSE(Journal().empty());
    EXPECT_EQ(Journal().front(), "builder-done");
    EXPECT_EQ(JournalOf("crate.Awake").size(), 1u);
    EXPECT_EQ(JournalOf("After.Awake").size(), 1u);
}

TEST_F(HierarchyTest, InstantiateOfNothingOrOfAPlainObjectFails) {
    EXPECT_EQ(Instantiate(nullptr), nullptr);
    // A plain object is not accepted as a source, only a template is. Both refused calls return
    // null and log one error each, which makes the two counted below.
    EXPECT_EQ(Instantiate(GameObject::Create("Plain")), nullptr);
    EXPECT_EQ(log().messages(LogType::Error).size(), 2u);
}

TEST_F(HierarchyTest, SetParentWithAndWithoutKeepingTheWorldPose) {
    GameObject* a = GameObject::Create("A");
    a->transform()->SetPositionAndRotation({0, 10, 0}, math::Euler(0, 90, 0));
    a->transform()->SetLocalScale({2, 2, 2});
    GameObject* b = GameObject::Create("B");
    b->transform()->SetPosition({1, 0, 0});

    // Keeping the world pose rewrites the local one. Relative to A, the point (1, 0, 0) is (1,
    // -10, 0); turned back and divided by the scale of 2 it becomes (0, -5, 0.5). The local scale
    // must halve too for lossyScale to stay at 1.
    b->transform()->SetParent(a->transform(), true);
    ExpectNear(b->transform()->position(), {1, 0, 0});
    ExpectNear(b->transform()->lossyScale(), {1, 1, 1});
    ExpectNear(a->transform()->TransformPoint(b->transform()->localPosition()), {1, 0, 0});

    // Taking B out with its world pose kept makes its local position (1, 0, 0) again. The next
    // call depends on that: without the flag it carries the local values over unchanged.
    b->transform()->SetParent(nullptr, true);
    b->transform()->SetParent(a->transform(), false);
    ExpectNear(b->transform()->localPosition(), {1, 0, 0});
    // local (1,0,0) scaled by 2, turned 90 degrees about y (x goes to -z), moved up 10.
    ExpectNear(b->transform()->position(), {0, 10, -2});
    ExpectNear(a->transform()->InverseTransformPoint(b->transform()->position()), {1, 0, 0});
    ExpectNear(a->transform()->forward(), {1, 0, 0});
    ExpectNear(a->transform()->right(), {0, 0, -1});
    ExpectNear(a->transform()->TransformDirection({0, 0, 1}), {1, 0, 0});
    ExpectNear(a->transform()->InverseTransformDirection({1, 0, 0}), {0, 0, 1});
    // A direction is only turned, so its length stays 1, while a vector is scaled as well and
    // comes out at 2. Neither takes on A's height of 10, as a point does.
    ExpectNear(a->transform()->TransformVector({0, 0, 1}), {2, 0, 0});

    EXPECT_TRUE(b->transform()->IsChildOf(a->transform()));
    // A transform counts as a child of itself. The touch tests below rely on this to include the
    // moved root in the set they expect to change.
    EXPECT_TRUE(b->transform()->IsChildOf(b->transform()));
    EXPECT_FALSE(a->transform()->IsChildOf(b->transform()));
    EXPECT_EQ(b->transform()->root(), a->transform());
    // A cycle is refused.
    a->transform()->SetParent(b->transform());
    // The refused call leaves the tree as it was: A stays a root, and the attempt is reported in
    // the log.
    EXPECT_EQ(a->transform()->parent(), nullptr);
    EXPECT_TRUE(log().contains("own descendant"));
}

TEST_F(HierarchyTest, ChildrenBySiblingOrderIndexAndPath) {
    GameObject* root = GameObject::Create("Root");
    Transform* r = root->transform();
    Transform* a = GameObject::Create("a", r)->transform();
    Transform* b = GameObject::Create("b", r)->transform();
    Transform* c = GameObject::Create("c", r)->transform();
    Transform* deep = GameObject::Create("deep", b)->transform();
    deep->gameObject()->SetActive(false);
    EXPECT_EQ(r->childCount(), 3);
    EXPECT_EQ(r->GetChild(0), a);
    // An index outside 0 to childCount - 1 gives null on either side, so callers can test the
    // result.
    EXPECT_EQ(r->GetChild(3), nullptr);
    EXPECT_EQ(r->GetChild(-1), nullptr);
    // The order goes from a, b, c to c, a, b here, then to c, b, a once a is sent to the end, and
    // back to c, a, b with the last move.
    c->SetAsFirstSibling();
    EXPECT_EQ(c->GetSiblingIndex(), 0);
    EXPECT_EQ(a->GetSiblingIndex(), 1);
    a->SetAsLastSibling();
    EXPECT_EQ(r->GetChild(2), a);
    // An index past the end is clamped to the last place, so 99 puts b at 2.
    b->SetSiblingIndex(99);
    EXPECT_EQ(r->GetChild(2), b);
    EXPECT_EQ(r->Find("b/deep"), deep);  // inactive included
    EXPECT_EQ(r->Find("deep"), nullptr);  // only direct children by name
    EXPECT_EQ(r->Find("b/nothing"), nullptr);
}

TEST_F(HierarchyTest, EulerAnglesOfTransformsAreReadBackInRange) {
    GameObject* go = GameObject::Create("E");
    go->transform()->SetEulerAngles({-30, -90, 370});
    const Vector3 e = go->transform()->eulerAngles();
    // Angles come back between 0 and 360: -30 reads as 330, -90 as 270 and 370 as 10. Code that
    // compares them with the values it set must allow for this.
    ExpectNear(e, {330, 270, 10}, 1e-3f);
    GameObject* child = GameObject::Create("C", go->transform());
    child->transform()->SetLocalEulerAngles({0, 45, 0});
    ExpectNear(child->transform()->localEulerAngles(), {0, 45, 0}, 1e-3f);
    // Quaternion products depend on order: the parent's rotation stands on the left, the local one
    // on the right.
    ExpectSameRotation(child->transform()->rotation(), go->transform()->rotation() * math::Euler(0, 45, 0));
}

// After any change of the tree, a pose change of a transform reaches itself
// and every transform below it and no other: each one's pose version moves
// on, its world position follows, and each watched one counts as one watched
// touch, as a walk down the tree finds them.
TEST_F(HierarchyTest, APoseChangeAskedAgainAfterEachChangeOfTheTreeReachesWhatAWalkFinds) {
    GameObject* tpl = World::Get().Template("hierarchy-touch", [] {
        GameObject* t = GameObject::Create("Copy");
        GameObject::Create("CopyChild", t->transform());
        return t;
    });
    Transform* root = nullptr;
    Transform* a = nullptr;
    Transform* leaf = nullptr;
    Transform* away = nullptr;
    Transform* copy = nullptr;
    std::vector<Ref<Transform>> watched;
    // Handles are stored, not raw pointers, because several of the changes below destroy watched
    // transforms and the list is read again after each.
    auto watch = [&](Transform* t) {
        t->Watch();
        watched.emplace_back(t);
    };
    // Makes Root with A and B, Leaf under A, and a separate tree of Away and AwayChild. It assigns
    // the outer variables, so running it again after the reset points the loop at the new tree.
    auto build = [&] {
        root = GameObject::Create("Root")->transform();
        a = GameObject::Create("A", root)->transform();
        GameObject::Create("B", root);
        leaf = GameObject::Create("Leaf", a)->transform();
        away = GameObject::Create("Away")->transform();
        watch(GameObject::Create("AwayChild", away)->transform());
        watch(leaf);
    };
    build();
    struct Change {
        const char* what;
        std::function<void()> run;
    };
    // The changes build on each other: each one runs on the tree the previous one left, so moving,
    // adding or dropping an entry alters what the later ones test.
    const Change changes[] = {
        {"nothing changed", [] {}},
        {"a child is made under a leaf", [&] { watch(GameObject::Create("Deeper", leaf)->transform()); }},
        {"a branch moves out to another tree", [&] { a->SetParent(away); }},
        {"it comes back under another child", [&] { a->SetParent(root->Find("B")); }},
        {"the order of children changes", [&] { GameObject::Create("C", root); root->Find("C")->SetAsFirstSibling(); }},
        {"another tree is put under the root", [&] { away->SetParent(root); }},
        {"and taken out again", [&] { away->SetParent(nullptr); }},
        {"a copy is made under the root", [&] { copy = Instantiate(tpl, root)->transform(); }},
        {"it is destroyed at once", [&] { DestroyImmediate(copy->gameObject()); }},
        {"a branch is destroyed at the end of the frame", [&] { Destroy(a->gameObject()); Step(); }},
        {"the root goes under another parent", [&] { root->SetParent(away); }},
        {"a reset of the world and a new tree", [&] { World::Reset(); build(); }},
    };
    Vector3 step{1, 0, 0};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        root->SetLocalPosition(root->localPosition() + step);  // the tree as it was
        c.run();
        // The snapshot is taken after the change and before the second move, so version steps
        // caused by the change itself are not mistaken for the move's. Nothing is destroyed until
        // the comparison, which keeps these raw pointers valid.
        std::vector<std::pair<Transform*, std::uint64_t>> before;
        std::vector<std::pair<Transform*, Vector3>> placed;
        for (GameObject* go : World::Get().AllGameObjects()) {
            before.emplace_back(go->transform(), go->transform()->poseVersion());
            placed.emplace_back(go->transform(), go->transform()->position());
        }
        std::uint64_t watchedBelow = 0;
        // Destroyed entries read as none and add nothing. With no change only Leaf is below the
        // root, giving 1; with Deeper made it is 2; once the branch is under Away it is 0.
        for (const Ref<Transform>& t : watched) watchedBelow += t && t->IsChildOf(root);
        // WatchedTouches is a running total, so only its growth across the move says anything.
        const std::uint64_t touches = Transform::WatchedTouches();
        // Reversing the step makes the second move undo the first, so a root that is kept doesn't
        // drift from one change to the next.
        step = -step;
        root->SetLocalPosition(root->localPosition() + step);
        for (std::size_t i = 0; i < before.size(); ++i) {
            Transform* t = before[i].first;
            SCOPED_TRACE(t->gameObject()->name());
            // Compares two truths, so it fails both when a transform below the root was missed and
            // when one outside was touched.
            EXPECT_EQ(t->poseVersion() != before[i].second, t->IsChildOf(root));
            // The local step can be added to world positions directly because nothing in these
            // trees is turned or scaled.
            const Vector3 moved = placed[i].second + (t->IsChildOf(root) ? step : Vector3(0));
            ExpectNear(t->position(), moved);
        }
        EXPECT_EQ(Transform::WatchedTouches() - touches, watchedBelow);
    }
}

// A pose change reaches every transform below, however many there are (the
// walk takes them in groups), and counts the watched ones as watched touches
// unless touches are uncounted then.
TEST_F(HierarchyTest, APoseChangeReachesEveryTransformBelowCountedOrNot) {
    for (int below = 1; below <= 9; ++below) {
        for (const bool counted : {true, false}) {
            SCOPED_TRACE(std::to_string(below) + (counted ? " below, counted" : " below, uncounted"));
            World::Reset();
            Transform* root = GameObject::Create("Root")->transform();
            std::vector<Transform*> all;
            Transform* parent = root;
            for (int i = 0; i < below; ++i) {
                // Half of them a chain, half side branches, every other one watched.
                Transform* t = GameObject::Create("T" + std::to_string(i), parent)->transform();
                // With five below, T0 hangs under the root, T1 and T2 under T0, and T3 and T4
                // under T2.
                if (i % 2 == 0) parent = t;
                // Leaves out indexes 1, 4 and 7, so of five transforms T0, T2 and T3 are watched.
                // The sum below must use the same condition.
                if (i % 3 != 1) t->Watch();
                all.push_back(t);
            }
            std::vector<std::uint64_t> before;
            std::uint64_t watched = 0;
            for (std::size_t i = 0; i < all.size(); ++i) {
                before.push_back(all[i]->poseVersion());
                watched += i % 3 != 1;
            }
            const std::uint64_t touches = Transform::WatchedTouches();
            {
                // The optional lets one block serve both cases: the guard exists only in the
                // uncounted one, and ends with the block, before the counter is read.
                std::optional<Transform::UncountedTouches> quiet;
                if (!counted) quiet.emplace();
                root->SetLocalPosition({1, 2, 3});
            }
            for (std::size_t i = 0; i < all.size(); ++i) {
                EXPECT_NE(all[i]->poseVersion(), before[i]) << all[i]->gameObject()->name();
                // All of them sit at the local origin of their parent, so each lands exactly where
                // the root went, however deep it is.
                ExpectNear(all[i]->position(), Vector3(1, 2, 3));
            }
            EXPECT_EQ(Transform::WatchedTouches() - touches, counted ? watched : 0);
            for (Transform* t : all) t->Unwatch();
        }
    }
}

}  // namespace
