/*
 * Searches an object list supplied by the caller, which SceneObjects can provide, so several
 * lookups can share one listing. In FindByNames the order of the names decides, in
 * FindInterfaceByKeywords the order of the objects. Both give null when nothing matches.
 */
#include "game/cargo/InterfaceLookup.h"

#include "engine/Engine.h"
#include "engine/ui/RectTransform.h"

namespace uilookup {

// Replaces bytes one for one, so the length never changes; EqualsIgnoreCase relies on this to
// reject unequal sizes first.
std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// An empty word matches every name.
bool HasAny(const std::string& lowerName, const std::vector<std::string>& words) {
    for (const std::string& w : words)
        if (lowerName.find(w) != std::string::npos) return true;
    return false;
}

bool IsInterface(const engine::GameObject* go) { return go && go->GetComponent<engine::RectTransform>() != nullptr; }

std::vector<engine::GameObject*> SceneObjects() {
    std::vector<engine::GameObject*> out;
    for (engine::GameObject* go : engine::AllGameObjects())
        if (engine::BelongsToLoadedScene(go)) out.push_back(go);
    return out;
}

engine::GameObject* FindByNames(const std::vector<engine::GameObject*>& objects, const std::vector<std::string>& names,
                                const std::function<bool(const engine::GameObject*)>& accept, bool exactCase) {
    // Names form the outer loop, so for the names A, B an object called A wins even when one
    // called B is listed earlier.
    for (const std::string& name : names) {
        if (name.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        for (engine::GameObject* go : objects) {
            if (accept && !accept(go)) continue;
            if (exactCase ? go->name() == name : EqualsIgnoreCase(go->name(), name)) return go;
        }
    }
    return nullptr;
}

engine::GameObject* FindInterfaceByKeywords(const std::vector<engine::GameObject*>& objects,
                                            const std::function<bool(const std::string&)>& rule) {
    for (engine::GameObject* go : objects)
        if (IsInterface(go) && rule(Lower(go->name()))) return go;
    return nullptr;
}

}  // namespace uilookup
