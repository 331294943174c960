#pragma once
// The objects, texts and buttons of the scenes the game builds, found by the
// names the scenes give them: a fixture derives from ByName and calls them
// unqualified (Click("BuyButton"), Text("CoinsText")).

#include <string>

#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace testing_support {

struct ByName {
    // The first object of the loaded scenes with that name, inactive ones included.
    static engine::GameObject* Object(const std::string& name) {
        for (engine::GameObject* go : engine::AllGameObjects())
            if (engine::BelongsToLoadedScene(go) && go->name() == name) return go;
        return nullptr;
    }
    // An object with that name is active in its hierarchy.
    static bool Shown(const std::string& name) {
        engine::GameObject* go = engine::GameObject::Find(name);
        return go && go->activeInHierarchy();
    }
    // The text of the active object with that name, "<hidden>" when there is none.
    static std::string Text(const std::string& name) {
        engine::GameObject* go = engine::GameObject::Find(name);
        return go ? go->GetComponent<engine::Text>()->text : "<hidden>";
    }
    // The active button with that name takes clicks.
    static bool Interactable(const std::string& name) {
        engine::GameObject* go = engine::GameObject::Find(name);
        return go && go->GetComponent<engine::Button>()->IsInteractable();
    }
    // Clicks the active button with that name; false when there is none or it took no click.
    static bool Click(const std::string& name) {
        engine::GameObject* go = engine::GameObject::Find(name);
        return go && go->GetComponent<engine::Button>()->Click();
    }
};

}  // namespace testing_support
