// The searches: by type, name, tag and hierarchy name, with their
// include-inactive and order rules.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/WorldTest.h"

using namespace engine;
using core_test::Recorder;

namespace {

struct Marker : Behaviour {};
struct OtherMarker : Marker {};

class SearchTest : public testing_support::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Tags::Define("SearchTag");
    }
    template <class T>
    static std::vector<std::string> Names(const std::vector<T*>& v) {
        std::vector<std::string> out;
        for (T* x : v) out.push_back(x->gameObject()->name());
        return out;
    }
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
    GameObject::Create("underInactive", parent->transform())->AddComponent<OtherMarker>();
    GameObject* self = GameObject::Create("inactiveSelf");
    self->AddComponent<Marker>();
    self->SetActive(false);
    GameObject::Create("disabled")->AddComponent<Marker>()->SetEnabled(false);
    GameObject::Create("last")->AddComponent<OtherMarker>();
    parent->SetActive(false);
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
    a->SetActive(false);

    EXPECT_EQ(root->transform()->FindDeep("root"), root->transform());
    // Parents before their children, in the depth-first order of the children lists (the
    // order of GetComponentsInChildren): the match inside the first branch comes first.
    EXPECT_EQ(root->transform()->FindDeep("target"), inA->transform());
    EXPECT_EQ(a->transform()->FindDeep("target"), inA->transform());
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
    mid->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(true), m1);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>(true).size(), 2u);
}

TEST_F(SearchTest, LoadedScenesAndTheKeptScene) {
    SceneManager::RegisterScene("search-scene", [] { GameObject::Create("InScene"); });
    GameObject* kept = GameObject::Create("Kept");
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
    EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects(), (std::vector<GameObject*>{in}));
    EXPECT_FALSE(BelongsToLoadedScene(nullptr));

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
