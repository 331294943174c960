#pragma once
// Scenes: registration, loading and the scene-loaded event.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

struct Scene {
    int handle = 0;
    std::string name() const;
    int buildIndex() const;
    bool isLoaded() const;
    bool IsValid() const;
    std::vector<GameObject*> GetRootGameObjects() const;
    friend bool operator==(const Scene& a, const Scene& b) { return a.handle == b.handle; }
};

// Progress of an asynchronous scene load: climbs to 0.9 over frames, then
// the scene is loaded at the end of a frame and the operation is done.
class AsyncOperation {
public:
    float progress = 0;
    bool isDone = false;
    bool allowSceneActivation = true;

private:
    friend class World;
    int buildIndex = -1;
};

class SceneManager {
public:
    using Builder = std::function<void()>;
    using LoadedHandler = std::function<void(Scene, LoadSceneMode)>;

    // Registers a scene; its build index is the order of registration.
    static int RegisterScene(const std::string& name, Builder build);
    static int sceneCountInBuildSettings();
    static std::string NameOfBuildIndex(int index);  // empty when out of range

    // Replace the loaded scene at the end of this frame.
    static void LoadScene(const std::string& name);
    static void LoadScene(int buildIndex);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    // Load at once (program start, tests).
    static void LoadSceneNow(const std::string& name);
    static void LoadSceneNow(int buildIndex);

    static Scene GetActiveScene();

    // The scene-loaded event; Subscribe returns a token for Unsubscribe.
    static int SubscribeSceneLoaded(LoadedHandler h);
    static void UnsubscribeSceneLoaded(int token);
};

// True when the object lives in a loaded scene (or the kept-across-loads scene).
bool BelongsToLoadedScene(const GameObject* go);

}  // namespace engine
