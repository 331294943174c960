// frames, wait, key, scene, pause, resume, quit, coins: the game's run.

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "cli/Numbers.h"
#include "content/Game.h"
#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/prefs/PlayerPrefs.h"

namespace tollvane::cli {

using namespace engine;

namespace {

// Whether the last save of the preferences reached the disk; when not, `err` says where it failed.
bool SavedToDisk(std::string& err) {
    if (PlayerPrefs::Flush()) return true;
    // Driver::Execute compares this text with SaveFailure() to keep a failed save out of its
    // failure count, so it has to be passed on unchanged.
    err = SaveFailure();
    return false;
}

bool Key(const Args& a, std::string& err) {
    // The key name is looked up before the action is checked, so with both wrong the error names
    // the key.
    auto k = Input::KeyFromName(a.text(1));
    if (!k) {
        err = "unknown key '" + a.text(1) + "'";
        return false;
    }
    const std::string& how = a.text(0);
    if (how == "down") Input::PressKey(*k);
    else if (how == "up") Input::ReleaseKey(*k);
    else if (how == "tap") Input::TapKey(*k);
    else {
        err = "key takes down, up or tap";
        return false;
    }
    return true;
}

bool Pause(const Args&, std::string& err) {
    // The pause comes before the save is checked: a failed save reports an error but leaves the
    // application paused.
    Application::Pause(true);
    return SavedToDisk(err);
}

bool Resume(const Args&, std::string&) {
    Application::Pause(false);
    return true;
}

bool Quit(const Args&, std::string& err) {
    // Quitting first means the game ends even when the save then fails; Execute returns false
    // afterwards either way.
    Application::Quit();
    return SavedToDisk(err);
}

bool Coins(const Args&, std::string&) {
    std::cout << "coins " << content::CoinBalance() << std::endl;
    return true;
}

}  // namespace

std::string SaveFailure() {
    const auto file = PlayerPrefs::filePath();
    return "the preferences could not be saved to " + (file ? file->string() : std::string("memory"));
}

std::vector<Command> GameCommands(Driver& d) {
    const std::string maxFrames = std::to_string(Driver::kMaxFrames);
    auto frames = [&d](const Args& a, std::string&) {
        // The pattern has already held the number to 0 through kMaxFrames, so the cast keeps its
        // value. A quit that cuts the steps short still counts as success.
        d.Frames(static_cast<long>(a.whole(0)));
        return true;
    };
    auto wait = [&d](const Args& a, std::string&) {
        // Rounds a part of a frame up, but first takes off 1e-4 so that floating-point noise just
        // above a whole count adds no frame. At 60 fps, 0.5 s gives 29.9999 and so 30 frames, 0.51
        // s gives 30.5999 and so 31, and 0 s gives none.
        d.Frames(static_cast<long>(std::ceil(a.number(0) * static_cast<double>(d.fps()) - 1e-4)));
        return true;
    };
    auto scene = [&d](const Args& a, std::string& err) {
        try {
            int idx = 0;
            // Text that parses as a whole number is taken as a build index, so a scene whose name
            // is all digits can't be reached by name.
            if (ParseInt(a.text(0), idx)) SceneManager::LoadScene(idx);
            else SceneManager::LoadScene(a.text(0));
        } catch (const std::exception& e) {
            err = e.what();
            return false;
        }
        // Reached only when the load did not throw; a successful `scene` therefore also steps the
        // game by one frame.
        d.Frames(1);
        return true;
    };
    // The frame limit is inserted from kMaxFrames, while 3600 is written out in both texts of
    // `wait` and has to follow kMaxWaitSeconds by hand.
    return {
        {"frames", {{Slot::Whole(0, Driver::kMaxFrames)}, "one whole number from 0 to " + maxFrames}, "N",
         "step N frames (a whole number from 0 to " + maxFrames + ")", frames},
        {"wait", {{Slot::Double(0.0, Driver::kMaxWaitSeconds)}, "a number of seconds from 0 to 3600"}, "S",
         "step S seconds of game time (0 to 3600; a part of a frame is a whole frame)", wait},
        {"key", {{Slot::Word(), Slot::Word()}, "down, up or tap and a key name"}, "down|up|tap K",
         "press, release or tap a key (H, L, F11 ...)", Key},
        {"scene", {{Slot::Word()}, "a name or a build index"}, "NAME|INDEX", "load a scene", scene},
        {"pause", {}, "", "pause the application (saves the preferences and waits until they are on disk)", Pause},
        {"resume", {}, "", "resume the application", Resume},
        {"quit", {}, "", "quit (saves the preferences and waits until they are on disk)", Quit},
        {"coins", {}, "", "print the coin balance", Coins},
    };
}

}  // namespace tollvane::cli
