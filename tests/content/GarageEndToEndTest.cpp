// The garage through the `tollvane` program: buy a truck, drive it, quit, and
// start again on the same profile.

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <regex>
#include <sstream>
#include <vector>
#include <string>

#include <unistd.h>

#include "engine/prefs/PlayerPrefs.h"
#include "game/truck/TruckOdometer.h"
#include "tests/support/ProfileRun.h"

namespace {

namespace fs = std::filesystem;
using engine::PlayerPrefs;

// Runs the program with scripts of commands and checks its printed output and the preferences it
// leaves behind. Play runs one script and returns the text of out and err, and Stored reads the
// profile back between runs. Both runs of a test share one profile, so the second sees what the
// first saved and their order matters. FittedAfter cuts one list of fitted parts out of the
// output, so that the garage's list and the road's can be compared whole.
class GarageEndToEnd : public testing_support::ProfileRunTest {
protected:
    GarageEndToEnd() : ProfileRunTest("garage") {}
};

TEST_F(GarageEndToEnd, ABoughtTruckStaysOwnedSelectedAndKeepsItsKilometres) {
    // The garage command comes three times, to print the truck before the arrow, after it and
    // after the purchase. The checks below match these states, in which 5000 - 4000 leaves 1000
    // coins.
    const auto first = Play("buy-and-drive",
                            "frames 5\n"
                            "garage\n"
                            "click NextArrow\n"
                            "garage\n"
                            "click BuyButton\n"
                            "garage\n"
                            "click StartButton\n"
                            "frames 5\n"
                            "engine on\n"
                            "drive 1 0 0\n"
                            "wait 8\n"
                            "drive 0 1 0\n"
                            "wait 3\n"
                            "drive off\n"
                            "truck\n"
                            "quit\n");
    EXPECT_NE(first.out.find("garage truck 0 of 3 \"سورنا ۴۴۰\" owned price -1 odometer 0.0 km coins 5000"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("garage truck 1 of 3 \"کاروان ۶۰۰\" for sale price 4000 odometer 0.0 km coins 5000"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("garage truck 1 of 3 \"کاروان ۶۰۰\" owned price 4000 odometer 0.0 km coins 1000"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.err.find("GameManager: لوازم ذخیرهشده کامیون بازیابی شدند: کاروان ۶۰۰"), std::string::npos)
        << first.err;
    const auto afterFirst = Stored();
    // at throws for a missing key and std::get for a value of another type, so these lines also
    // check that the keys exist and how they are typed.
    EXPECT_EQ(std::get<int>(afterFirst.at("CarBought[Karvan600]")), 1);
    EXPECT_EQ(std::get<int>(afterFirst.at("CarID")), 1);
    // Kept for the second run, where this distance has to show up in the garage and then grow.
    const float km = std::get<float>(afterFirst.at("TruckOdometer_Karvan600"));
    EXPECT_GT(km, 0.05f) << "the drive was counted";
    EXPECT_EQ(afterFirst.count("TruckOdometer_Sorna440"), 0u) << "the starter never drove";

    // Started again: the garage shows the bought truck, owned, with its kilometres.
    const auto second = Play("again",
                             "frames 5\n"
                             "garage\n"
                             "ui\n"
                             "click StartButton\n"
                             "frames 5\n"
                             "engine on\n"
                             "drive 1 0 0\n"
                             "wait 4\n"
                             "quit\n");
    // TruckOdometer's own formatter builds the expected text, so the test does not repeat its
    // rounding.
    const std::string shown = "garage truck 1 of 3 \"کاروان ۶۰۰\" owned price 4000 odometer " +
                              TruckOdometer::FormatKilometers(km) + " coins 1000";
    EXPECT_NE(second.out.find(shown), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("text \"TruckOdometerText\" \"" + TruckOdometer::FormatKilometers(km) + "\""),
              std::string::npos)
        << second.out;
    EXPECT_NE(second.out.find("button \"StartButton\" interactable=True"), std::string::npos) << second.out;
    // An owned truck offers no purchase, so the ui listing must not contain the button.
    EXPECT_EQ(second.out.find("button \"BuyButton\""), std::string::npos) << second.out;
    const float later = std::get<float>(Stored().at("TruckOdometer_Karvan600"));
    EXPECT_GT(later, km + 0.01f) << "the second drive adds to the first";
}

// The lines `fitted` prints after the given marker line of the output.
std::vector<std::string> FittedAfter(const std::string& out, const std::string& marker) {
    std::vector<std::string> v;
    // Output before the marker is dropped. If the marker is missing, substr starts at out.size()
    // and yields an empty text, so the result is an empty list and not an exception.
    std::istringstream in(out.substr(out.find(marker) == std::string::npos ? out.size() : out.find(marker)));
    std::string line;
    bool started = false;
    while (std::getline(in, line)) {
        // rfind at position 0 tests for a prefix. Lines before the first fitted one are skipped,
        // and the first other line after it ends the list, so a later list is not mixed in.
        if (line.rfind("fitted ", 0) == 0) {
            started = true;
            v.push_back(line);
        } else if (started) {
            break;
        }
    }
    return v;
}

TEST_F(GarageEndToEnd, ALookFittedInTheGarageIsWornOnTheRoadAndAfterARestart) {
    // Buying leaves the mode, so the next Customize button follows without a BackButton; the rims
    // are saved by their preview and do need one. Rims and colour cost nothing, so 5000 - 4000 -
    // 500 leaves the 500 coins checked below.
    const auto first = Play("fit",
                            "frames 5\n"
                            "click NextArrow\n"
                            "click BuyButton\n"         // 4000 of the 5000 coins
                            "click CustomizeButton\n"
                            "click CustomizePlack\n"
                            "click PlackVariant1\n"     // gold plates, 500 coins
                            "click PlackBuyButton\n"
                            "click CustomizeWheelr\n"
                            "click WheelrVariant1\n"    // alloy rims, which come with this truck
                            "click BackButton\n"
                            "click CustomizeColor\n"
                            "click ColorSwatch1\n"
                            "click ColorBuyButton\n"
                            "garage\n"
                            "coins\n"
                            "click CloseButton\n"
                            "click StartButton\n"
                            "frames 5\n"
                            "status\n"
                            "fitted\n"
                            "quit\n");
    EXPECT_NE(first.out.find("coins 500\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("status truck Karvan600(Clone)"), std::string::npos) << first.out;
    const auto road = FittedAfter(first.out, "status mission");
    // The count also gives the comparisons after the restart their meaning, since two empty lists
    // would be equal.
    ASSERT_EQ(road.size(), 14u) << first.out;
    // Plates, rims and body colour were changed by the script. The tyres were not, and show the
    // variant fitted when nothing is stored.
    const std::vector<std::string> worn = {"fitted Plack Plate_Gold", "fitted Wheelr Rim_Alloy10Spoke",
                                           "fitted Wheel Tyre_Road295",
                                           "fitted colours body (0.70, 0.06, 0.06, 1.00) glass (0.50, 0.65, 0.72, 0.50) "
                                           "light (1.00, 0.96, 0.88, 1.00)"};
    for (const auto& w : worn) EXPECT_NE(std::find(road.begin(), road.end(), w), road.end()) << w << "\n" << first.out;

    // Started again: the garage shows the truck wearing it, and so does the road.
    const auto second = Play("again",
                             "frames 5\n"
                             "fitted\n"
                             "click StartButton\n"
                             "frames 5\n"
                             "coins\n"
                             "fitted\n"
                             "quit\n");
    // With the list's own prefix as marker this takes the first list, printed in the garage. The
    // coins line between the two lists lets the next call take the road's. Comparing whole vectors
    // also demands the same length and order.
    const auto garage = FittedAfter(second.out, "fitted ");
    const auto again = FittedAfter(second.out, "coins ");
    EXPECT_EQ(garage, road) << second.out;
    EXPECT_EQ(again, road) << second.out;
    EXPECT_NE(second.err.find("GameManager: لوازم ذخیرهشده کامیون بازیابی شدند: کاروان ۶۰۰"), std::string::npos);
}

}  // namespace
