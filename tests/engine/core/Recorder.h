#pragma once
// A component that writes every callback it gets into one shared journal,
// as "<object>.<callback>", so that tests can compare whole sequences.

#include <string>
#include <vector>

#include "engine/Engine.h"

namespace core_test {

inline std::vector<std::string>& Journal() {
    static std::vector<std::string> j;
    return j;
}
// The journal's entries that start with `prefix` (e.g. one object's), in order.
inline std::vector<std::string> JournalOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& e : Journal())
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

class Recorder : public engine::Behaviour {
public:
    std::string label;           // editor field: set by factories after AddComponent, read in Awake
    bool disableInAwake = false;
    std::string seenInAwake;     // the label as Awake saw it

    void Awake() override {
        seenInAwake = label;
        Note("Awake");
        if (disableInAwake) SetEnabled(false);
    }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnGUI() override { Note("OnGUI"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Note("Quit"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

    std::string Who() const { return label.empty() ? gameObject()->name() : label; }
    void Note(const std::string& what) const { Journal().push_back(Who() + "." + what); }
};

// A fixture whose tests start with an empty journal, over the clean-world
// fixture of the test's level (CoreWorldTest, WorldTest).
template <class CleanWorld>
class JournalTest : public CleanWorld {
protected:
    void SetUp() override {
        CleanWorld::SetUp();
        Journal().clear();
    }
    static Recorder* Make(const std::string& name, engine::Transform* parent = nullptr) {
        return engine::GameObject::Create(name, parent)->AddComponent<Recorder>();
    }
};

}  // namespace core_test
