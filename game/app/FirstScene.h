#pragma once
// The first scene's start-up: initialises the advertising SDK with the
// application key and starts a new initialisation after every failure, shows
// the objects tagged "morvik" only once the SDK is ready, shows the last
// advertising error in a label, and changes scenes by name for buttons.
// Survives scene loads. Its state is static, shared by every instance.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ads/Morvik.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Text.h"

class FirstScene : public engine::Behaviour {
public:
    // The SDK has reported a successful initialisation.
    static inline bool isinit = false;
    // The visibility last given to the tagged objects.
    static inline bool last = false;
    // The objects tagged "morvik", collected once after the first scene has loaded.
    static inline std::vector<engine::Ref<engine::GameObject>> all;
    // An initialisation may be started.
    static inline bool requested = true;
    // The last advertising error (none at first).
    static inline std::optional<engine::ads::AdNetworkError> error;

    // The label that shows the error's message (set in the scene).
    engine::Ref<engine::Text> text;
    // The SDK's application key: a setting of the scene, never logged.
    std::string appKey;

    // Once, after the first scene has loaded: collects the tagged objects and
    // forces the first visibility step. Run by the hook below.
    static void sc();
    // Subscribes sc() to the next scene load, once (the game's start calls it).
    static void InstallStartHook();
    // Back to the state of a fresh start (tests; the world's reset leaves statics alone).
    static void ResetState();

    // Success and failure callbacks of the initialisation (on the main thread).
    static void a(const std::string& message);
    static void b(const engine::ads::AdNetworkError& e);

    // Loads the scene with that name (buttons).
    void changeScenes(const std::string& name);

    // Keeps the object across scene loads.
    void Start() override;
    // Starts an initialisation when one may start, updates the tagged objects and the label.
    void Update() override;

private:
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
