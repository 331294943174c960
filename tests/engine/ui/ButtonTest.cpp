// Buttons and their click event: who hears a click, removing listeners, and
// the clicks that must not go through.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "tests/support/WorldTest.h"

using namespace engine;

namespace {

// The counters sit on the component itself, so they can be read only while it lives; `allHits` is
// the one that outlasts it.
class Counter : public Behaviour {
public:
    void Hit() {
        ++hits;
        ++allHits;
    }
    // Shared by all Counters and not reset between tests, so a test that reads it must zero it
    // first. It can still be read once the component that was hit is gone.
    static inline int allHits = 0;
    void Other() { ++others; }
    int hits = 0;
    int others = 0;
};

class ButtonTest : public testing_support::WorldTest {
protected:
    Button* MakeButton(const std::string& name = "Button", Transform* parent = nullptr) {
        return GameObject::Create(name, parent)->AddComponent<Button>();
    }
    Counter* MakeCounter(const std::string& name) { return GameObject::Create(name)->AddComponent<Counter>(); }
};

TEST_F(ButtonTest, RemovingByObjectAndMemberTakesOnlyThatBinding) {
    Button* b = MakeButton();
    Counter* a = MakeCounter("A");
    Counter* c = MakeCounter("C");
    int lambdaCalls = 0;
    b->onClick.AddListener(a, &Counter::Hit);
    // The duplicate proves that removal does not stop at the first match: if only one binding
    // went, `hits` would be 1 after the click.
    b->onClick.AddListener(a, &Counter::Hit);  // bound twice
    b->onClick.AddListener(a, &Counter::Other);
    b->onClick.AddListener(c, &Counter::Hit);
    b->onClick.AddListener([&] { ++lambdaCalls; });

    b->onClick.RemoveListener(a, &Counter::Hit);
    ASSERT_TRUE(b->Click());

    EXPECT_EQ(a->hits, 0) << "every binding of that object and member goes";
    EXPECT_EQ(a->others, 1) << "another member of the same object stays";
    EXPECT_EQ(c->hits, 1) << "the same member of another object stays";
    EXPECT_EQ(lambdaCalls, 1);
}

TEST_F(ButtonTest, RemovingByTokenTakesThatListenerAndRemoveAllTakesEvery) {
    Button* b = MakeButton();
    Counter* a = MakeCounter("A");
    std::vector<int> calls;
    // The token is kept because a lambda has no object and member by which it could be named for
    // removal.
    const auto first = b->onClick.AddListener([&] { calls.push_back(1); });
    b->onClick.AddListener([&] { calls.push_back(2); });
    b->onClick.AddListener(a, &Counter::Hit);

    b->onClick.RemoveListener(first);
    b->Click();
    EXPECT_EQ(calls, (std::vector<int>{2}));
    EXPECT_EQ(a->hits, 1);

    b->onClick.RemoveAllListeners();
    // `calls` starts afresh for the second click, but `a->hits` does not, so its expected 1 below
    // means that the second click added nothing.
    calls.clear();
    EXPECT_TRUE(b->Click()) << "a click on an interactable button goes through, heard by nobody";
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(a->hits, 1);
    EXPECT_EQ(b->onClick.listenerCount(), 0u);
}

TEST_F(ButtonTest, ListenerRemovedDuringAClickIsStillCalledInThatClickOnly) {
    Button* b = MakeButton();
    int second = 0;
    // Declared before both listeners because the first captures it by reference and reads it at
    // click time, when the second registration has already filled it in.
    Event<>::Token secondToken = 0;
    b->onClick.AddListener([&] { b->onClick.RemoveListener(secondToken); });
    secondToken = b->onClick.AddListener([&] { ++second; });
    // The first click runs both listeners although the first one removes the second, so `second`
    // becomes 1. The second click finds only the first listener, which then asks again for a token
    // that is already gone.
    b->Click();
    b->Click();
    EXPECT_EQ(second, 1);
}

TEST_F(ButtonTest, ListenerOfADestroyedComponentIsNeverCalled) {
    Button* b = MakeButton();
    Counter* gone = MakeCounter("Gone");
    b->onClick.AddListener(gone, &Counter::Hit);
    DestroyImmediate(gone->gameObject());
    // Other tests in the same process also add to this count, so it is cleared right before the
    // click under test.
    Counter::allHits = 0;
    EXPECT_TRUE(b->Click());
    EXPECT_EQ(Counter::allHits, 0) << "the call would run on freed memory";
}

TEST_F(ButtonTest, ClicksThatCannotBeMadeCallNobody) {
    struct Case {
        const char* what;
        std::function<void(Button*)> setUp;
    };
    const std::vector<Case> cases = {
        {"not interactable", [](Button* b) { b->interactable = false; }},
        {"disabled", [](Button* b) { b->SetEnabled(false); }},
        {"object inactive", [](Button* b) { b->gameObject()->SetActive(false); }},
        {"parent inactive", [](Button* b) { b->transform()->parent()->gameObject()->SetActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one world, so each gets its own parent: deactivating a panel in one case
        // cannot silence the button of the next.
        GameObject* parent = GameObject::Create(std::string("Panel ") + c.what);
        Button* b = MakeButton(std::string("Button ") + c.what, parent->transform());
        int calls = 0;
        b->onClick.AddListener([&] { ++calls; });
        // Runs after the listener is added, so a count of 0 comes from the refused click and not
        // from a missing listener.
        c.setUp(b);
        EXPECT_FALSE(b->Click());
        EXPECT_EQ(calls, 0);
    }
}

}  // namespace
