// Platform services: opening links without a shell, addresses, reachability.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/Engine.h"
#include "engine/core/Platform.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the scope, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid once setenv changes the variable. A variable that was unset leaves old_ empty,
        // which is different from one set to "".
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value removes the variable for the scope, which is how a test plays a machine
        // with no display.
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        // Unsetting here matters: restoring an absent variable as "" would leave it visible to
        // getenv.
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

class PlatformTest : public testing_support::CoreWorldTest {
protected:
    void SetUp() override {
        CoreWorldTest::SetUp();
        // The process id keeps test processes that run side by side in separate directories.
        // Clearing the path first removes what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("tollvane-platform-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        // A stand-in for the desktop's opener: writes each argument it got on a line.
        const fs::path opener = dir / "bin" / "xdg-open";
        // Shell built-ins only: the tests run it with nothing else on PATH.
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "args").string()
                              << "'\n: > '" << (dir / "done").string() << "'\n";
        // The script needs the execute bit, which a file written through ofstream does not get by
        // itself.
        fs::permissions(opener, fs::perms::owner_all);
    }
    void TearDown() override {
        fs::remove_all(dir);
        CoreWorldTest::TearDown();
    }
    // The opener's arguments, once it has run (it runs detached).
    std::optional<std::string> WaitForArgs() {
        // Gives up after 500 polls of 10 ms, about five seconds, and returns nullopt so that the
        // caller can report that nothing ran.
        for (int i = 0; i < 500; ++i) {
            // Polls for "done", not "args": the script's redirection creates "args" before the
            // loop has written to it, so its presence alone could mean a half-written file.
            if (fs::exists(dir / "done")) {
                std::ifstream in(dir / "args");
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
    fs::path dir;
};

TEST_F(PlatformTest, OpenerGetsTheAddressAsOneArgumentWithoutAShell) {
    ScopedEnv path("PATH", (dir / "bin").c_str());
    ScopedEnv display("DISPLAY", ":0");
    // The address is full of characters a shell would act on. ${IFS} takes the place of a space,
    // since an address with a real space is refused.
    const std::string url = "https://example.org/a?b=1&c=$(touch${IFS}pwned);rm'x'|y";
    DesktopUrlOpener().Open(url);
    auto args = WaitForArgs();
    ASSERT_TRUE(args) << "the opener never ran";
    // The script prints a line per argument, so an address split in two would show up as an extra
    // line break.
    EXPECT_EQ(*args, url + "\n");
    // The path is relative: a shell expanding the address would have created the file in the
    // working directory.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_TRUE(log().messages(LogType::Error).empty());
}

TEST_F(PlatformTest, WithoutADesktopTheAddressIsLogged) {
    ScopedEnv path("PATH", (dir / "bin").c_str());
    // The opener stays on PATH here, so it is the missing display variables that keep it from
    // running.
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    Platform::OpenURL("https://example.org/help");
    EXPECT_TRUE(log().contains("OpenURL: https://example.org/help"));
    // The opener runs detached, so its absence can be checked only after it has had time to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(dir / "args"));
}

TEST_F(PlatformTest, OnlyAddressesWithASchemeAreOpened) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://example.org", true},  {"mailto:a@example.org", true}, {"market://details?id=x", true},
        {"", false},                    {"--help", false},             {"-a https://x", false},
        {"example.org", false},         {"https:", false},             {"https://a b", false},
        {"https://a\nb", false},        {"1http://x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopUrlOpener::Acceptable(c.url), c.ok) << c.url;

    // Now with a display and an opener present, so that the address itself is the reason nothing
    // is opened.
    ScopedEnv path("PATH", (dir / "bin").c_str());
    ScopedEnv display("DISPLAY", ":0");
    DesktopUrlOpener().Open("--version");
    EXPECT_TRUE(log().contains("OpenURL: refused to open '--version'"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(dir / "args"));
}

TEST_F(PlatformTest, AddressesReadInTheirIPv4Form) {
    IPAddress mapped;
    mapped.v6 = true;
    // Ten zero bytes and two 0xff bytes mark an IPv4 address inside an IPv6 one; the last four
    // bytes are the address itself.
    mapped.bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 1, 20};
    EXPECT_EQ(mapped.ToString(), "::ffff:192.168.1.20");
    EXPECT_EQ(mapped.MapToIPv4(), IPAddress::V4(192, 168, 1, 20));
    EXPECT_EQ(mapped.MapToIPv4().ToString(), "192.168.1.20");
    EXPECT_EQ(IPAddress::V4(10, 0, 0, 7).MapToIPv4().ToString(), "10.0.0.7");

    const auto local = Platform::GetHostAddresses("localhost");
    ASSERT_FALSE(local.empty());
    bool loopback = false;
    // Either loopback form will do, because the system's resolver decides which family localhost
    // yields.
    for (const auto& a : local) loopback = loopback || a.ToString() == "127.0.0.1" || a.ToString() == "::1";
    EXPECT_TRUE(loopback);
    EXPECT_FALSE(Platform::GetHostName().empty());
}

TEST_F(PlatformTest, ReachabilityIsASettingOfTheProgram) {
    const auto before = Platform::internetReachability();
    Platform::SetInternetReachability(NetworkReachability::NotReachable);
    EXPECT_EQ(Platform::internetReachability(), NetworkReachability::NotReachable);
    // Platform holds this setting, not the fixture, so the value found at the start is put back
    // for later tests.
    Platform::SetInternetReachability(before);
}

}  // namespace

// The clock service: a manual clock makes waits of milliseconds or seconds
// take no real time, and a sleep never moves it back.
TEST(ClockService, AManualClockSleepsAtOnceAndOnlyForward) {
    auto clock = std::make_shared<ManualClock>();
    Platform::SetClock(clock);
    using namespace std::chrono_literals;
    const auto t0 = Platform::Now();
    const auto real0 = std::chrono::steady_clock::now();
    Platform::SleepFor(3ms);
    Platform::SleepFor(8ms);
    Platform::SleepFor(20s);
    EXPECT_EQ(Platform::Now() - t0, 3ms + 8ms + 20s);
    EXPECT_LT(std::chrono::steady_clock::now() - real0, 5s);  // no real wait
    // t0 + 1 s lies behind the clock's t0 + 20.011 s, so the time stays put. The call still counts
    // as the fourth sleep but adds nothing to slept().
    Platform::SleepUntil(t0 + 1s);                            // already past
    EXPECT_EQ(Platform::Now() - t0, 3ms + 8ms + 20s);
    clock->Advance(1ms);
    EXPECT_EQ(Platform::Now() - t0, 3ms + 8ms + 20s + 1ms);
    EXPECT_EQ(clock->sleeps(), 4);
    EXPECT_EQ(clock->slept(), 3ms + 8ms + 20s);

    // Without this, tests that run later in the process would go on using the manual clock.
    Platform::SetClock(nullptr);  // back to the steady clock
    EXPECT_EQ(dynamic_cast<ManualClock*>(Platform::clock().get()), nullptr);
    const auto a = Platform::Now();
    Platform::SleepFor(1ms);
    EXPECT_GE(Platform::Now() - a, 1ms);
}
