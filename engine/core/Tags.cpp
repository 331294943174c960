/*
 * Keeps one process-wide tag set and one table of 32 layer names, both built on first use. Names
 * resolve to layer indices by linear search, and indices become mask bits.
 */
#include "engine/core/Tags.h"

#include <array>
#include <set>

namespace engine {

namespace {
std::set<std::string>& TagSet() {
    static std::set<std::string> s{"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player",
                                   "GameController"};
    return s;
}
std::array<std::string, 32>& LayerNames() {
    static std::array<std::string, 32> a = [] {
        std::array<std::string, 32> n{};
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return a;
}
}  // namespace

void Tags::Define(const std::string& tag) { TagSet().insert(tag); }
bool Tags::IsDefined(const std::string& tag) { return TagSet().count(tag) > 0; }

void LayerMask::DefineLayer(int layer, const std::string& name) {
    if (layer >= 0 && layer < 32) LayerNames()[static_cast<std::size_t>(layer)] = name;
}
int LayerMask::NameToLayer(const std::string& name) {
    // An empty name would otherwise match an unnamed slot, such as 3 in the initial table; when
    // two layers share a name, the lowest index wins.
    for (int i = 0; i < 32; ++i)
        if (!name.empty() && LayerNames()[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}
std::string LayerMask::LayerToName(int layer) {
    return layer >= 0 && layer < 32 ? LayerNames()[static_cast<std::size_t>(layer)] : std::string();
}
// Unknown names add no bit: "Default" and "UI" give 1 | 32 = 33 with the initial table.
int LayerMask::GetMask(std::initializer_list<std::string> names) {
    int m = 0;
    for (auto& n : names)
        if (int l = NameToLayer(n); l >= 0) m |= 1 << l;
    return m;
}

}  // namespace engine
