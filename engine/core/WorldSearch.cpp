// Searches by type: the world's registry of components by class.
#include "engine/core/World.h"

#include <algorithm>
#include <typeinfo>

namespace engine {

namespace {
constexpr std::uint32_t kNoList = UINT32_MAX;
constexpr std::size_t kCompactAfter = 32;  // holes a list keeps before it is compacted
}  // namespace

void World::Register(Component* c) {
    const std::type_index type(typeid(*c));
    auto [it, added] = typeListOf_.try_emplace(type, static_cast<std::uint32_t>(typeLists_.size()));
    if (added) typeLists_.emplace_back();
    TypeList& list = typeLists_[it->second];
    c->typeList_ = it->second;
    c->typeSlot_ = static_cast<std::uint32_t>(list.items.size());
    list.items.push_back(c);  // ids grow with creation: the list stays in creation order
    ++componentsAdded_;
}

void World::Unregister(Component* c) {
    if (c->typeList_ == kNoList) return;
    TypeList& list = typeLists_[c->typeList_];
    list.items[c->typeSlot_] = nullptr;
    c->typeList_ = kNoList;
    if (++list.holes < kCompactAfter || list.holes * 2 < list.items.size()) return;
    std::size_t n = 0;
    for (Component* x : list.items)
        if (x) {
            x->typeSlot_ = static_cast<std::uint32_t>(n);
            list.items[n++] = x;
        }
    list.items.resize(n);
    list.holes = 0;
}

void World::ClearRegistry() {
    // The lists' classes and the searches' answers about them stay true.
    for (TypeList& l : typeLists_) {
        l.items.clear();
        l.holes = 0;
    }
}

void World::CollectOfType(std::type_index type, bool (*isA)(const Component*), bool includeInactive, bool firstOnly,
                          std::vector<Component*>& out) const {
    TypeSearch& search = searches_[type];
    search.isA = isA;
    search.matches.resize(typeLists_.size(), -1);
    int listsFound = 0;
    for (std::size_t i = 0; i < typeLists_.size(); ++i) {
        std::int8_t& m = search.matches[i];
        const TypeList& list = typeLists_[i];
        if (m == 0) continue;
        if (m < 0) {
            const auto sample = std::find_if(list.items.begin(), list.items.end(), [](Component* c) { return c; });
            if (sample == list.items.end()) continue;  // asked again once the list has a member
            m = isA(*sample) ? 1 : 0;
            if (m == 0) continue;
        }
        const std::size_t before = out.size();
        for (Component* c : list.items) {
            if (!c) continue;
            const GameObject* go = c->gameObject();
            if (go->sceneHandle_ == 0 || (!includeInactive && !go->activeInHierarchy_)) continue;
            out.push_back(c);
            if (firstOnly) break;  // the list's first is its oldest
        }
        if (out.size() > before) ++listsFound;
    }
    if (listsFound > 1) {
        std::sort(out.begin(), out.end(),
                  [](const Component* a, const Component* b) { return a->GetInstanceID() < b->GetInstanceID(); });
        if (firstOnly) out.resize(1);
    }
}

}  // namespace engine
