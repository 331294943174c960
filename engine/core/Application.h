#pragma once
// The application's own state: pause, quit, frame rate.

#include <string>

namespace engine {

class Application {
public:
    // Sends OnApplicationPause(paused) to every component, then to the world's
    // modules (the preference store saves on a pause and returns once the save
    // is on disk).
    static void Pause(bool paused);
    // Sends OnApplicationQuit to every component, then to the world's modules
    // (the preference store saves, as on a pause), and ends the run.
    static void Quit();
    static bool quitRequested();
    static bool isPaused();
    static inline int targetFrameRate = -1;
    static inline std::string productName = "Tollvane";
    static inline std::string version = "1.0";
};

}  // namespace engine
