// The cab as a player reaches it through the `tollvane` program: cruise
// control, the fuel stations, lights, horn and gearbox.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Tollvane.h"

namespace {

namespace fs = std::filesystem;

// Each test plays one script in a separate run of the program and then checks the printed lines.
// Commands that print the same kind of line several times are told apart by their order, so adding
// a truck, ui or lamps command to a script shifts the indexes used further down.
class CabThroughTheProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("tollvane-cab-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an earlier run may carry the same name and
        // an old profile.
        fs::remove_all(dir);
        fs::create_directories(dir / "profile");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the script on a fresh profile, from the driving scene (the script
    // opens the garage by name and drives off); returns the lines of standard output.
    std::vector<std::string> Play(const std::string& script) {
        const auto run = testing_support::RunTollvaneScript(dir / "profile", "script",
                                                            "scene Garage\nframes 10\nclick StartButton\n" + script);
        // On failure only the last 2000 characters of the error output are shown; shorter output
        // is shown whole.
        EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
        std::vector<std::string> lines;
        std::istringstream in(run.out);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // The lines that start with `prefix`, in order.
    static std::vector<std::string> With(const std::vector<std::string>& lines, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    // The speed of a "truck (x, y, z) S km/h ..." line.
    static float Speed(const std::string& line) {
        // The first closing bracket ends the position, and stof stops at the blank after the
        // number: "truck (1, 0, 2) 60.0 km/h" gives 60. The line must contain a bracket followed
        // by a blank.
        const auto close = line.find(") ");
        return std::stof(line.substr(close + 2));
    }
    static bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

    fs::path dir;
};

TEST_F(CabThroughTheProgram, CruiseHoldsSixtyThenBrakesForTheBarrierAndTheDriversBrakeEndsIt) {
    std::string script = "frames 10\nengine on\nwait 2\nclick CruiseButton\n";
    // Twelve clicks reach 60, so each one stands for 5 km/h.
    for (int i = 0; i < 12; ++i) script += "click CruiseUpButton\n";  // from 0 to 60 km/h
    // Steer a little right, clear of the kicker ramp in the left lane; cruise keeps the speed meanwhile.
    script += "wait 4\ndrive 0 0 0.08\nwait 1.5\ndrive 0 0 -0.08\nwait 1.5\ndrive off\n";
    // Each truck command prints one position line and one fuel line, so index 0 to 3 in both lists
    // means the same moment: two samples at steady speed, one behind the barrier, one after the
    // brake. The single frame after the brake input lets the game act on it before the last
    // sample.
    script += "wait 6\ntruck\nwait 11\ntruck\nwait 20.5\ntruck\nui\ndrive 0 1 0\nframes 1\ntruck\nquit\n";
    const auto out = Play(script);
    const auto pos = With(out, "truck (");
    const auto cab = With(out, "truck fuel ");
    // These two stop the test on a wrong count, because the checks below index the lists directly.
    ASSERT_EQ(pos.size(), 4u);
    ASSERT_EQ(cab.size(), 4u);
    EXPECT_TRUE(Has(cab[0], "cruise on 60.0 obstacle False")) << cab[0];
    for (int i : {0, 1}) {
        EXPECT_NEAR(Speed(pos[i]), 60.0f, 2.0f) << pos[i];
    }
    EXPECT_LT(Speed(pos[2]), 55.0f) << "slowed down for the barrier ahead: " << pos[2];
    EXPECT_TRUE(Has(cab[2], "obstacle True")) << cab[2];
    EXPECT_TRUE(Has(cab[3], "cruise off")) << "the driver's brake switched it off: " << cab[3];
    // The speed label shows the truck's speed.
    bool label = false;
    // Each match overwrites the flag, so the last SpeedText line decides.
    for (const auto& l : With(out, "text \"SpeedText\" \"")) label = Has(l, " km/h\"");
    EXPECT_TRUE(label);
}

TEST_F(CabThroughTheProgram, RunLowOnFuelAndRefuelAtTheStation) {
    // The order matters: the truck must stand in the station before the first ui, which is taken
    // with the engine still running, and the engine must be off before the slider is used.
    const auto out = Play(
        "frames 10\nfuel 40.7\nengine on\n"
        "drive 0.4 0 0\nwait 13.5\ndrive 0 1 0\nwait 3\ndrive off\nwait 1\n"  // stop inside the first station
        "truck\nui\nengine off\nframes 3\nui\nslide FuelAmountSlider 60\nclick BuyGasButton\nframes 3\n"
        "truck\nui\nquit\n");
    const auto cab = With(out, "truck fuel ");
    ASSERT_EQ(cab.size(), 2u);
    EXPECT_TRUE(Has(cab[0], "truck fuel 40.")) << cab[0];
    const auto off = With(out, "text \"TurnOffText\"");
    ASSERT_FALSE(off.empty()) << "at the station with the engine running: the switch-off message";
    const auto amount = With(out, "slider \"FuelAmountSlider\"");
    // Three ui commands give only two slider lines, because the panel is not there in the first.
    // Index 0 is therefore before the purchase and index 1 after it.
    ASSERT_EQ(amount.size(), 2u) << "the refuel panel shows once the engine is off";
    EXPECT_TRUE(Has(amount[0], "max=60")) << amount[0];
    // Buying 60 on top of 40 fills the tank to 100, which leaves nothing more to buy.
    EXPECT_TRUE(Has(amount[1], "max=0")) << amount[1];
    EXPECT_TRUE(Has(cab[1], "truck fuel 100.")) << cab[1];
    const auto gauge = With(out, "slider \"FuelGauge\"");
    ASSERT_FALSE(gauge.empty());
    EXPECT_TRUE(Has(gauge.back(), "value=100 ")) << gauge.back();
}

TEST_F(CabThroughTheProgram, LightsHornAndGearbox) {
    const auto out = Play(
        "frames 10\nengine on\n"
        "click LowBeamButton\nclick IndicatorLeftButton\nframes 5\nlamps\ntruck\n"  // low beam, left indicator
        "click HeadlightButton\nkey tap L\nframes 2\nlamps\n"                      // projectors: low, then high
        "key down H\nframes 3\ntruck\nkey up H\nframes 2\ntruck\n"                 // horn by key
        "press HornButton\nframes 2\ntruck\nrelease HornButton\n"                  // horn by button
        "click ManualGearToggle\nframes 1\ntruck\nclick GearReverseButton\ndrive 0.3 0 0\nwait 1\ntruck\nquit\n");
    const auto lamps = With(out, "lamp truck ");
    // Finds the line of one lamp in the nth listing, counted from 0. The blank after the name
    // keeps a longer name with the same beginning from matching, and the counter rises only on a
    // match. With no such line the result is empty, which fails the check on it.
    auto lamp = [&](const std::string& name, int nth) {
        int seen = 0;
        for (const auto& l : lamps)
            if (l.rfind("lamp truck " + name + " ", 0) == 0 && seen++ == nth) return l;
        return std::string();
    };
    EXPECT_TRUE(Has(lamp("HeadLightL", 0), " on ")) << lamp("HeadLightL", 0);
    EXPECT_TRUE(Has(lamp("IndicatorFL", 0), " on ")) << lamp("IndicatorFL", 0);
    EXPECT_TRUE(Has(lamp("IndicatorFR", 0), " off ")) << lamp("IndicatorFR", 0);
    const auto projectors = With(out, "projector ProjectorHighL ");
    ASSERT_EQ(projectors.size(), 2u);
    EXPECT_EQ(projectors[0], "projector ProjectorHighL off");
    // The button took the cycle from low to its next step, so the key, which shares that step,
    // gives high beam in the second listing.
    EXPECT_EQ(projectors[1], "projector ProjectorHighL on") << "button: low beam; key L: high beam";
    const auto cab = With(out, "truck fuel ");
    const auto lights = With(out, "truck lights ");
    // The six truck commands in order: lights on, H held, H released, horn button held, manual
    // gearbox chosen, driving in reverse. The indexes below follow this order.
    ASSERT_EQ(cab.size(), 6u);
    EXPECT_TRUE(Has(lights[0], "low True high False indicators Left")) << lights[0];
    EXPECT_TRUE(Has(cab[1], "horn on")) << cab[1];
    EXPECT_TRUE(Has(cab[2], "horn off")) << cab[2];
    EXPECT_TRUE(Has(cab[3], "horn on")) << cab[3];
    EXPECT_TRUE(Has(cab[4], "gearbox manual")) << cab[4];
    const auto pos = With(out, "truck (");
    // The gear stands in the position line, and the last one is printed after a second of throttle
    // in reverse.
    EXPECT_TRUE(Has(pos.back(), "gear R")) << "reverse from the gear panel: " << pos.back();
}

}  // namespace

namespace {

TEST_F(CabThroughTheProgram, TheHitchedTrailersLampsAndBrakesFollowTheTruck) {
    const auto out = Play(
        "frames 10\nengine on\n"
        "drive 0 0.4 0\nwait 2\ndrive off\nframes 5\n"  // reverse onto trailer 1: hitched, reversing
        "click LowBeamButton\nclick IndicatorRightButton\nframes 5\nlamps\n"
        "drive 0.5 0 0\nwait 3\ndrive 0 0.5 0\nframes 5\nlamps\n"  // forward, then braking
        "quit\n");
    // The three listings: reversing, then braking forward.
    std::vector<std::vector<std::string>> listings;
    // A "trailer 1 hitched" line opens a new listing, and later lines about that trailer go into
    // the newest one. Lines before the first header are dropped. The header itself is not stored,
    // since it has no blank before "trailer".
    for (const auto& l : out) {
        if (l == "trailer 1 hitched") listings.emplace_back();
        if (!listings.empty() && l.find(" trailer 1 ") != std::string::npos) listings.back().push_back(l);
    }
    ASSERT_EQ(listings.size(), 2u) << "trailer 1 is hitched at both listings";
    auto find = [](const std::vector<std::string>& ls, const std::string& start) {
        for (const auto& l : ls)
            if (l.rfind(start, 0) == 0) return l;
        // Returns the wanted beginning in the text, so a failed comparison names the line that was
        // not printed.
        return std::string("(missing) " + start);
    };
    const auto& reversing = listings[0];
    // The whole line is compared here, so the numbers after the state are checked as well as the
    // state itself.
    EXPECT_EQ(find(reversing, "lamp trailer 1 TailLightL light"), "lamp trailer 1 TailLightL light on 1.00 (1.00, 0.00, 0.00, 1.00)");
    EXPECT_EQ(find(reversing, "lamp trailer 1 TailLightL lens"), "lamp trailer 1 TailLightL lens on (2.50, 0.00, 0.00, 2.50)");
    EXPECT_TRUE(Has(find(reversing, "lamp trailer 1 ReverseLight light"), " on ")) << "reverse gear";
    EXPECT_TRUE(Has(find(reversing, "lamp trailer 1 Indicator_R light"), " on "));
    EXPECT_TRUE(Has(find(reversing, "lamp trailer 1 Indicator_L light"), " off "));
    EXPECT_EQ(find(reversing, "wheel trailer 1 WheelL0"), "wheel trailer 1 WheelL0 brake 0.0") << "released while reversing";
    const auto& braking = listings[1];
    EXPECT_TRUE(Has(find(braking, "lamp trailer 1 ReverseLight light"), " off "));
    // The second listing comes five frames after the brake input, following three seconds of
    // forward throttle, so the truck is still rolling forward and the pedal means braking, not
    // reverse.
    EXPECT_TRUE(Has(find(braking, "lamp trailer 1 BrakeLightR light"), " on "));
    EXPECT_EQ(find(braking, "wheel trailer 1 WheelR1"), "wheel trailer 1 WheelR1 brake 4500.0")
        << "the truck's half brake on every trailer wheel";
}

}  // namespace
