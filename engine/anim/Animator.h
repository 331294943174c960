#pragma once
// Animators: which state of which layer plays, and where in it. Nothing is
// posed headless; the state machine is what the game reads and drives.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

// The states an animator can play, by layer (an asset shared by animators).
class AnimatorController {
public:
    struct State {
        std::string name;
        float length = 1.0f;  // seconds of one run at speed 1
        bool loop = false;
    };
    struct Layer {
        std::string name;
        std::vector<State> states;  // the first is the layer's default state
    };

    // A controller with one layer, "Base Layer".
    AnimatorController();
    // Adds a layer; returns its index.
    int AddLayer(const std::string& name);
    // Adds a state to a layer (which must exist); the first state of a layer is its default.
    void AddState(const std::string& name, float length, int layer = 0, bool loop = false);
    const std::vector<Layer>& layers() const { return layers_; }

private:
    std::vector<Layer> layers_;
};

using AnimatorControllerPtr = std::shared_ptr<AnimatorController>;

struct AnimatorStateInfo {
    int fullPathHash = 0;   // hash of "<layer name>.<state name>"
    int shortNameHash = 0;  // hash of the state name
    float normalizedTime = 0;  // runs played: 0.5 is halfway through the first run
    float length = 0;
    bool loop = false;
    // True when `name` is the state's name or its full path.
    bool IsName(const std::string& name) const;
};

enum class AnimatorCullingMode { AlwaysAnimate, CullUpdateTransforms, CullCompletely };
enum class AnimatorUpdateMode { Normal, UnscaledTime };

class Animator : public Component {
public:
    AnimatorControllerPtr runtimeAnimatorController;
    bool hasController() const { return runtimeAnimatorController != nullptr; }

    float speed = 1.0f;
    // Plain settings headless: nothing is drawn, so nothing is culled.
    AnimatorCullingMode cullingMode = AnimatorCullingMode::CullUpdateTransforms;
    // Normal: advances on scaled frame time; UnscaledTime: on real frame time.
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on) {
        if (on != enabled_) enabledChanges_.fetch_add(1, std::memory_order_relaxed);
        enabled_ = on;
    }
    // Counts the changes of any animator's enabled flag: the frame's tick
    // walks the enabled ones it picked out while this count stays the same.
    static std::uint64_t EnabledChanges() { return enabledChanges_.load(std::memory_order_relaxed); }
    bool isActiveAndEnabled() const;

    // The hash by which states are named (CRC-32 of the text, as a signed number).
    static int StringToHash(const std::string& name);

    int layerCount() const;
    // Whether the layer has a state with this name hash or full-path hash.
    bool HasState(int layer, int stateHash) const;
    // Plays a state on a layer (-1: the first layer that has it) from a normalised
    // time; the default time restarts a state that is not playing and keeps the
    // place of one that is. An unknown state or layer logs a warning and changes nothing.
    void Play(int stateHash, int layer = -1, float normalizedTime = -std::numeric_limits<float>::infinity());
    void Play(const std::string& stateName, int layer = -1,
              float normalizedTime = -std::numeric_limits<float>::infinity());
    // Every layer back to its default state at time 0.
    void Rebind();
    // Advances every layer by `deltaTime` seconds times `speed`; 0 just evaluates.
    void Update(float deltaTime);
    // The state playing on a layer (empty info for a layer that does not exist).
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;

    // Engine hooks: an enabled animator on an active object advances every frame.
    void OnWorldEnable() override;
    void OnWorldDisable() override;
    void OnWorldDestroy() override;

private:
    struct Playing {
        int state = -1;  // index into the layer's states, -1 before the first play or bind
        float normalizedTime = 0;
    };
    void Bind();
    const AnimatorController::State* StateOf(int layer, int index) const;
    int FindState(int layer, int hash) const;
    bool enabled_ = true;
    static inline std::atomic<std::uint64_t> enabledChanges_{0};
    std::vector<Playing> playing_;
    std::weak_ptr<AnimatorController> boundTo_;
};

}  // namespace engine
