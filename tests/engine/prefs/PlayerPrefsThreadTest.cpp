// The preference store used from several threads at once while the game
// steps frames and saves: every save is written whole, by one writer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "tests/support/WorldTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Runs a hundred frames in which a behaviour raises a counter and saves, while four threads set
// and save keys of their own in the same store. Once the threads are joined, a last save and flush
// bring the file level with memory, so the two can be compared entry by entry.
class Saver : public Behaviour {
public:
    int n = 0;
    void Update() override {
        PlayerPrefs::SetInt("frame", ++n);
        PlayerPrefs::Save();
    }
};

class PrefsThreadTest : public testing_support::WorldTest {};

TEST_F(PrefsThreadTest, SettersAndSavesFromManyThreadsWhileFramesRun) {
    char tmpl[] = "/tmp/tollvane-prefs-threads-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    PlayerPrefs::Open(dir);
    GameObject::Create("Saver")->AddComponent<Saver>();
    std::atomic<bool> go{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &go] {
            // Ends after 200 rounds or once the main thread clears `go`, so the number of saves
            // differs from run to run.
            for (int i = 0; go && i < 200; ++i) {
                PlayerPrefs::SetString("t" + std::to_string(t), std::string(50, char('a' + t)) + std::to_string(i));
                PlayerPrefs::Save();
                (void)PlayerPrefs::GetInt("frame");
            }
        });
    Step(100);
    go = false;
    for (auto& th : threads) th.join();
    // Has to come after the joins: a value set later than this save would be in memory but not in
    // the file.
    PlayerPrefs::Save();
    ASSERT_TRUE(PlayerPrefs::Flush());
    EXPECT_EQ(PlayerPrefs::FailedSaves(), 0u);
    std::ifstream in(dir / PlayerPrefs::kFileName);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(PlayerPrefs::Decode(ss.str()), PlayerPrefs::Current());
    // Saves can share a write, so only an upper bound holds.
    EXPECT_LE(PlayerPrefs::WriteCount(), PlayerPrefs::SaveCount());
    PlayerPrefs::UseMemoryOnly();
    fs::remove_all(dir);
}

}  // namespace
