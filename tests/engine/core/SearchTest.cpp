// The searches: by type, name, tag and hierarchy name, with their
// include-inactive and order rules.

#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
using core_test::Recorder;

namespace {

// Builds small worlds and compares what the engine's searches return with fixed lists or with a
// plain walk over the live objects. The first group of tests sets up a few objects by hand, so
// creation order, active state and templates decide the expected names and pointers. The second
// group uses Scan and the tag walk as a reference model, which reads only the object list, the
// component lists and the active flags. Both are asked after each change, so an answer remembered
// too long shows up as a mismatch. The fixture defines the tag that the tests share and turns
// results into names for readable failures.
struct Marker : Behaviour {};
// Derives from Marker so that a search for Marker must also return these, while a search for
// OtherMarker must leave plain Marker components out.
struct OtherMarker : Marker {};

class SearchTest : public testing_support::CoreWorldTest {
protected:
    // The tag has to be defined before a test body runs, because SetTag and the tag searches throw
    // for an undefined tag.
    void SetUp() override {
        CoreWorldTest::SetUp();
        Tags::Define("SearchTag");
    }
    template <class T>
    static std::vector<std::string> Names(const std::vector<T*>& v) {
        std::vector<std::string> out;
        for (T* x : v) out.push_back(x->gameObject()->name());
        return out;
    }
    // For a vector of GameObject pointers both overloads match equally well, and the language then
    // prefers this non-template one. Objects are thus named directly, without the gameObject()
    // step that components need.
    static std::vector<std::string> Names(const std::vector<GameObject*>& v) {
        std::vector<std::string> out;
        for (GameObject* g : v) out.push_back(g->name());
        return out;
    }
};
using NameList = std::vector<std::string>;

TEST_F(SearchTest, FindObjectsOfTypeInCreationOrderWithAndWithoutInactive) {
    GameObject* parent = GameObject::Create("InactiveParent");
    GameObject::Create("first")->AddComponent<Marker>();
    // This object stays active itself and becomes inactive through its parent further down,
    // whereas inactiveSelf is switched off directly. The two cases must be filtered alike.
    GameObject::Create("underInactive", parent->transform())->AddComponent<OtherMarker>();
    GameObject* self = GameObject::Create("inactiveSelf");
    self->AddComponent<Marker>();
    self->SetActive(false);
    GameObject::Create("disabled")->AddComponent<Marker>()->SetEnabled(false);
    GameObject::Create("last")->AddComponent<OtherMarker>();
    parent->SetActive(false);
    // The builder adds a Marker to an object that belongs to no loaded scene. If templates leaked
    // into the searches, "template" would appear in the lists below.
    World::Get().Template("search-template", [] {
        GameObject* t = GameObject::Create("template");
        t->AddComponent<Marker>();
        return t;
    });

    EXPECT_EQ(Names(FindObjectsOfType<Marker>(true)),
              (NameList{"first", "underInactive", "inactiveSelf", "disabled", "last"}));
    // Without inactive objects: a disabled component on an active object still counts.
    EXPECT_EQ(Names(FindObjectsOfType<Marker>(false)), (NameList{"first", "disabled", "last"}));
    EXPECT_EQ(Names(FindObjectsOfType<OtherMarker>(true)), (NameList{"underInactive", "last"}));
    EXPECT_EQ(FindObjectOfType<Marker>()->gameObject()->name(), "first");
    EXPECT_EQ(FindObjectOfType<Recorder>(true), nullptr);
    // Every game object of the loaded scenes, inactive ones included, templates not.
    EXPECT_EQ(Names(AllGameObjects()),
              (NameList{"InactiveParent", "first", "underInactive", "inactiveSelf", "disabled", "last"}));
}

TEST_F(SearchTest, FindIsExactActiveOnlyAndFirstCreatedFirst) {
    // The oldest twin is inactive, so a search that took the first name match without checking the
    // active state would return this one instead of a.
    GameObject* hidden = GameObject::Create("Twin");
    hidden->SetActive(false);
    GameObject* a = GameObject::Create("Twin");
    GameObject* b = GameObject::Create("Twin");
    EXPECT_EQ(GameObject::Find("Twin"), a);
    a->SetActive(false);
    EXPECT_EQ(GameObject::Find("Twin"), b);
    EXPECT_EQ(GameObject::Find("twin"), nullptr);  // case counts
    EXPECT_EQ(GameObject::Find("Twi"), nullptr);
}

TEST_F(SearchTest, FindWithTagUsesActiveObjectsAndAnUndefinedTagFails) {
    // The oldest wearer of the tag is switched off, so both tag searches have to skip it and start
    // with "one".
    GameObject* off = GameObject::Create("off");
    off->SetTag("SearchTag");
    off->SetActive(false);
    GameObject* one = GameObject::Create("one");
    one->SetTag("SearchTag");
    GameObject* two = GameObject::Create("two");
    two->SetTag("SearchTag");
    EXPECT_EQ(GameObject::FindWithTag("SearchTag"), one);
    EXPECT_EQ(Names(GameObject::FindGameObjectsWithTag("SearchTag")), (NameList{"one", "two"}));
    EXPECT_EQ(GameObject::FindWithTag("Player"), nullptr);  // defined, nobody wears it
    EXPECT_TRUE(GameObject::FindGameObjectsWithTag("Player").empty());
    EXPECT_TRUE(one->CompareTag("SearchTag"));

    EXPECT_THROW(GameObject::FindWithTag("NeverDefined"), EngineException);
    EXPECT_THROW(GameObject::FindGameObjectsWithTag("NeverDefined"), EngineException);
    EXPECT_THROW(one->SetTag("NeverDefined"), EngineException);
    // The refused SetTag must leave the previous tag in place, not clear it or change it halfway.
    EXPECT_EQ(one->tag(), "SearchTag");
}

TEST_F(SearchTest, FindDeepIsExactIncludesRootAndInactiveParentsFirst) {
    // root
    //   a            (inactive)
    //     target     <- deeper in the first branch
    //   target       <- a direct child, created later
    GameObject* root = GameObject::Create("root");
    GameObject* a = GameObject::Create("a", root->transform());
    GameObject* inA = GameObject::Create("target", a->transform());
    GameObject* direct = GameObject::Create("target", root->transform());
    // From here inA is inactive through its parent, yet the searches below still expect it:
    // FindDeep does not filter by active state.
    a->SetActive(false);

    EXPECT_EQ(root->transform()->FindDeep("root"), root->transform());
    // Parents before their children, in the depth-first order of the children lists (the
    // order of GetComponentsInChildren): the match inside the first branch comes first.
    EXPECT_EQ(root->transform()->FindDeep("target"), inA->transform());
    EXPECT_EQ(a->transform()->FindDeep("target"), inA->transform());
    // The starting transform is itself a candidate, so a search from a matching leaf returns that
    // leaf.
    EXPECT_EQ(direct->transform()->FindDeep("target"), direct->transform());
    EXPECT_EQ(root->transform()->FindDeep("Target"), nullptr);
    EXPECT_EQ(root->transform()->FindDeep("targe"), nullptr);
    // A parent that matches wins over its own matching child.
    GameObject::Create("a", inA->transform());
    EXPECT_EQ(root->transform()->FindDeep("a"), a->transform());
}

TEST_F(SearchTest, ComponentSearchesInChildrenAndParents) {
    GameObject* root = GameObject::Create("root");
    GameObject* mid = GameObject::Create("mid", root->transform());
    GameObject* leaf = GameObject::Create("leaf", mid->transform());
    auto* m1 = mid->AddComponent<Marker>();
    auto* m2 = leaf->AddComponent<Marker>();
    auto* r = root->AddComponent<Recorder>();
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), m1);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>(), (std::vector<Marker*>{m1, m2}));
    EXPECT_EQ(leaf->GetComponentInParent<Recorder>(), r);
    EXPECT_EQ(leaf->GetComponentInParent<Marker>(), m2);  // itself first
    // Switching mid off takes leaf out of the active hierarchy too, so the default search from the
    // still active root has no Marker left. Passing true brings back both, with m1 first because a
    // parent comes before its children.
    mid->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(true), m1);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>(true).size(), 2u);
}

TEST_F(SearchTest, LoadedScenesAndTheKeptScene) {
    SceneManager::RegisterScene("search-scene", [] { GameObject::Create("InScene"); });
    GameObject* kept = GameObject::Create("Kept");
    // The child, not the root, is handed to DontDestroyOnLoad, so the handle checks on both
    // objects prove that the parent moved along with it.
    GameObject* keptChild = GameObject::Create("KeptChild", kept->transform());
    DontDestroyOnLoad(keptChild);  // moves the whole tree
    SceneManager::LoadSceneNow("search-scene");
    GameObject* in = GameObject::Find("InScene");
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(BelongsToLoadedScene(in));
    EXPECT_TRUE(BelongsToLoadedScene(kept));
    EXPECT_EQ(kept->sceneHandle(), World::kKeptSceneHandle);
    EXPECT_EQ(keptChild->sceneHandle(), World::kKeptSceneHandle);
    EXPECT_EQ(in->scene(), SceneManager::GetActiveScene());
    // The kept objects count as loaded but live under their own scene handle, so they are not
    // among the roots of the active scene.
    EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects(), (std::vector<GameObject*>{in}));
    EXPECT_FALSE(BelongsToLoadedScene(nullptr));

    // A copy of the scene value is taken before the next load. Loading the same name again makes
    // it invalid, so validity belongs to one load and not to the scene's name.
    const Scene old = in->scene();
    SceneManager::LoadSceneNow("search-scene");
    EXPECT_FALSE(old.IsValid());
    EXPECT_TRUE(SceneManager::GetActiveScene().IsValid());
    EXPECT_EQ(Names(AllGameObjects()), (NameList{"Kept", "KeptChild", "InScene"}));
}

TEST_F(SearchTest, TemplatesAreOutsideEverySceneSearch) {
    GameObject* live = GameObject::Create("Thing");
    live->AddComponent<Marker>();
    GameObject* tpl = World::Get().Template("search-template", [] {
        GameObject* t = GameObject::Create("Thing");
        // Among these objects the template alone wears the tag, so the null result of FindWithTag
        // below can only come from leaving templates out.
        t->SetTag("SearchTag");
        t->AddComponent<Marker>();
        GameObject::Create("TemplateOnly", t->transform());
        return t;
    });
    EXPECT_EQ(GameObject::Find("Thing"), live);
    EXPECT_EQ(GameObject::Find("TemplateOnly"), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("SearchTag"), nullptr);
    EXPECT_EQ(Names(FindObjectsOfType<Marker>(true)), (NameList{"Thing"}));
    EXPECT_EQ(FindObjectOfType<Marker>(), live->GetComponent<Marker>());
    EXPECT_EQ(Names(AllGameObjects()), (NameList{"Thing"}));
    EXPECT_FALSE(BelongsToLoadedScene(tpl));
    EXPECT_TRUE(BelongsToLoadedScene(live));
    // Still inspectable as a tree of its own.
    EXPECT_NE(tpl->transform()->FindDeep("TemplateOnly"), nullptr);
    EXPECT_NE(tpl->GetComponent<Marker>(), nullptr);
}

}  // namespace

namespace {

// The world's per-class registry answers every search as a walk over every
// object would, through creations, components added to old objects, deferred
// and immediate destruction (enough to compact the lists), activation, a scene
// load with a kept object, and a reset.
struct Third : Behaviour {};

// The reference model for searches by type. The dynamic_cast accepts derived classes, and the
// enabled flag is not consulted, so a disabled component on an active object is counted.
template <class T>
std::vector<T*> Scan(bool includeInactive) {
    std::vector<T*> out;
    for (GameObject* go : AllGameObjects()) {
        // Uses the state in the hierarchy rather than the object's own flag, so a child under an
        // inactive parent is dropped as well.
        if (!includeInactive && !go->activeInHierarchy()) continue;
        for (auto& c : go->components())
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    }
    // The walk groups components by object, but the expected order is by component ID. If the
    // first object holds ID 9 and the second ID 5, the walk gives 9, 5 and the sort makes it 5, 9.
    // This matters when an old object receives a component late.
    std::stable_sort(out.begin(), out.end(), [](T* a, T* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    return out;
}

template <class T>
void ExpectSameAsScan(const char* what) {
    for (bool inactive : {false, true}) {
        EXPECT_EQ(FindObjectsOfType<T>(inactive), Scan<T>(inactive)) << what << " inactive " << inactive;
        const auto all = Scan<T>(inactive);
        // The single search must agree with the front of the full list, and give null when that
        // list is empty.
        EXPECT_EQ(FindObjectOfType<T>(inactive), all.empty() ? nullptr : all.front()) << what;
    }
}

// The reference model for tags: active objects only, in the order of AllGameObjects and with no
// sorting, so the engine's list must follow that same order.
void ExpectTagsSameAsScan() {
    for (const char* tag : {"SearchTag", "Player", "Untagged"}) {
        std::vector<GameObject*> scan;
        for (GameObject* go : World::Get().AllGameObjects())
            if (go->activeInHierarchy() && go->CompareTag(tag)) scan.push_back(go);
        EXPECT_EQ(GameObject::FindGameObjectsWithTag(tag), scan) << tag;
        EXPECT_EQ(GameObject::FindWithTag(tag), scan.empty() ? nullptr : scan.front()) << tag;
    }
}

// The search by tag keeps its answer for the tag asked last: asked again
// right after each change, it must answer as a walk over every object would.
TEST_F(SearchTest, FindWithTagAskedAgainAfterEachChangeAnswersAsAWalk) {
    GameObject* tpl = World::Get().Template("search-tagged", [] {
        GameObject* t = GameObject::Create("Clone");
        // The copy instantiated from this template gets its tag by being copied, without a SetTag
        // call on it in this test, so a remembered answer must also notice that path.
        t->SetTag("SearchTag");
        return t;
    });
    auto first = [] {
        for (GameObject* go : World::Get().AllGameObjects())
            if (go->activeInHierarchy() && go->CompareTag("SearchTag")) return go;
        // The cast is needed because a lambda with a deduced return type must return the same type
        // everywhere, and a bare nullptr would not match GameObject*.
        return static_cast<GameObject*>(nullptr);
    };
    // Both pointers are filled in by one change and used by later ones, so the entries of the
    // table depend on each other and must run in their written order.
    GameObject* a = nullptr;
    GameObject* clone = nullptr;
    GameObject* shelf = GameObject::Create("Shelf");
    shelf->SetActive(false);
    GameObject* holder = GameObject::Create("Holder");
    struct Change {
        const char* what;
        std::function<void()> run;
    };
    // Many steps act on an ancestor of A rather than on A itself. For example, switching the shelf
    // or the holder changes whether A may be the answer without touching A's own flag or tag.
    const Change changes[] = {
        {"nothing tagged yet", [] {}},
        {"an object is tagged", [&] { a = GameObject::Create("A"); a->SetTag("SearchTag"); }},
        {"a tagged copy is made while none answered", [&] {
             a->SetTag("Untagged");
             // Asking here makes "none" the latest answer before the copy appears. The ASSERT
             // leaves only this lambda when it fails, so the loop would still go on to its
             // comparisons.
             ASSERT_EQ(GameObject::FindWithTag("SearchTag"), nullptr);
             clone = Instantiate(tpl);
         }},
        {"the older object takes the tag back", [&] { a->SetTag("SearchTag"); }},
        {"the one found is switched off", [&] { a->SetActive(false); }},
        {"and on again", [&] { a->SetActive(true); }},
        {"the one found goes under a switched-off parent", [&] { a->transform()->SetParent(shelf->transform()); }},
        {"its parent is switched on", [&] { shelf->SetActive(true); }},
        {"its parent is switched off again", [&] { shelf->SetActive(false); }},
        {"it comes out under an active parent", [&] { a->transform()->SetParent(holder->transform()); }},
        {"the parent of the one found is switched off", [&] { holder->SetActive(false); }},
        {"the copy is destroyed at once", [&] { DestroyImmediate(clone); }},
        {"the parent comes on", [&] { holder->SetActive(true); }},
        {"the one found is destroyed at the end of the frame", [&] { Destroy(a); Step(); }},
        {"another tag was asked in between", [&] {
             // B becomes the tagged object, then the question about another tag replaces the one
             // asked last, so returning to "SearchTag" must not reuse what was known before B.
             GameObject::Create("B")->SetTag("SearchTag");
             EXPECT_EQ(GameObject::FindWithTag("Player"), nullptr);
         }},
        {"a reset of the world", [] { World::Reset(); }},
        {"an object tagged after the reset", [] { GameObject::Create("C")->SetTag("SearchTag"); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        (void)GameObject::FindWithTag("SearchTag");  // the tag asked last
        c.run();
        // The first question after the change has to notice it, and the second checks that the
        // answer just worked out is also right when asked again.
        EXPECT_EQ(GameObject::FindWithTag("SearchTag"), first());
        EXPECT_EQ(GameObject::FindWithTag("SearchTag"), first());
    }
}

TEST_F(SearchTest, TheRegistryAnswersAsAWalkOverEveryObjectThroughChurn) {
    SceneManager::RegisterScene("search-churn", [] {
        for (int i = 0; i < 5; ++i) GameObject::Create("loaded")->AddComponent<OtherMarker>();
    });
    // The fixed seed makes each run draw the same numbers, so a failing round can be reproduced.
    std::uint32_t rng = 12345;
    auto next = [&](std::uint32_t n) {
        // Unsigned arithmetic wraps modulo 2^32 by definition. The low bits of such a generator
        // repeat after short periods, so the result drops eight of them. The first draw turns
        // 12345 into 3554416254, shifted to 13884438, and modulo 11 that gives operation 7.
        rng = rng * 1103515245u + 12345u;
        return (rng >> 8) % n;
    };
    // Entries are never removed, so the list comes to hold objects that are already destroyed. The
    // loop relies on get() giving null for those, and the operations below test for it before
    // using the object.
    std::vector<Ref<GameObject>> objects;
    int loads = 0;
    for (int round = 0; round < 600; ++round) {
        const std::uint32_t op = next(11);
        // The empty check also protects next, which would otherwise divide by zero.
        GameObject* some = objects.empty() ? nullptr : objects[next(static_cast<std::uint32_t>(objects.size()))].get();
        switch (op) {
            case 0: case 1: case 2: {  // a new object with one of three classes
                // When an object was picked, about one new object in three becomes its child,
                // which builds trees in which destroying or switching one object affects others.
                GameObject* go = GameObject::Create("o" + std::to_string(round), some && next(3) == 0 ? some->transform() : nullptr);
                if (const auto k = next(3); k == 0) go->AddComponent<Marker>();
                else if (k == 1) go->AddComponent<OtherMarker>();
                else go->AddComponent<Third>();
                objects.emplace_back(go);
                break;
            }
            case 3:  // a later component on an older object
                if (some) some->AddComponent<Marker>();
                break;
            case 4:
                // Destruction here is deferred, so the comparisons may run several times before a
                // later Step ends the frame. The next case destroys at once and covers the other
                // path.
                if (some) Destroy(some);
                break;
            case 5:
                if (some) DestroyImmediate(some);
                break;
            case 6:
                // Flips the object's own flag. Under an inactive parent this need not change its
                // state in the hierarchy, and the searches must follow the latter.
                if (some) some->SetActive(!some->activeSelf());
                break;
            case 7:
                // Removes one component while its object lives on. The component may be an
                // OtherMarker, since GetComponent also matches derived classes.
                if (some && some->GetComponent<Marker>()) DestroyImmediate(some->GetComponent<Marker>());
                break;
            case 8:
                Step();
                break;
            case 9:  // a tag given, changed or taken back, on old and new objects alike
                if (some) some->SetTag(std::array{"SearchTag", "Player", "Untagged"}[next(3)]);
                break;
            default:
                // Skips the first nine rounds of each block of 150 and limits the loads so far to
                // one per block begun: after the load in block 0, loads is 1 and 1 <= 0 stays
                // false until round 150. A block without a load can be made up later, so 600
                // rounds give at most four.
                if (round % 150 >= 9 && loads <= round / 150) {
                    if (some) DontDestroyOnLoad(some);
                    SceneManager::LoadScene("search-churn");
                    // The frame has to run before the comparisons, so that they look at the world
                    // after the requested load.
                    Step();
                    ++loads;
                }
                break;
        }
        ExpectSameAsScan<Marker>("Marker");
        ExpectSameAsScan<OtherMarker>("OtherMarker");
        // Behaviour is the base of all three test classes, so this checks one list that mixes
        // them, while Transform checks a component that objects have without an AddComponent call.
        ExpectSameAsScan<Behaviour>("Behaviour");
        ExpectSameAsScan<Transform>("Transform");
        ExpectTagsSameAsScan();
        // Stops at the first bad round, because later rounds would repeat the same mismatch, and
        // names the operation that led to it.
        if (HasFailure()) FAIL() << "round " << round << " op " << op;
    }
    World::Reset();
    EXPECT_TRUE(FindObjectsOfType<Component>(true).empty());
    // Guards the test itself: with fewer loads, the scene change would hardly have been exercised.
    EXPECT_GE(loads, 3);
    // After the reset the searches must find new objects again, not merely come back empty.
    GameObject::Create("after")->AddComponent<Marker>();
    ExpectSameAsScan<Marker>("after a reset");
    GameObject::Create("tagged after")->SetTag("SearchTag");
    ExpectTagsSameAsScan();
}

}  // namespace
