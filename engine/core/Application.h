#pragma once
// The application's own state: pause, quit, frame rate.

#include <string>

namespace engine {

class Application {
public:
    // Sends OnApplicationPause(paused) to every component; pausing saves the preferences.
    static void Pause(bool paused);
    // Sends OnApplicationQuit to every component, saves the preferences and ends the run.
    static void Quit();
    static bool quitRequested();
    static bool isPaused();
    static inline int targetFrameRate = -1;
    static inline std::string productName = "Tollvane";
    static inline std::string version = "1.0";
};

}  // namespace engine
