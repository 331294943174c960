// The coin wallet: the balance with its text shadow, the guarded debits and
// the first-run grant; and the spelling of the per-truck progress keys.

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Text.h"
#include "game/garage/GameManager.h"
#include "game/garage/GameStart.h"
#include "game/garage/GarageManager.h"
#include "game/garage/GamesData.h"
#include "game/garage/PrefKeys.h"
#include "game/garage/Wallet.h"
#include "tests/support/WorldTest.h"

using engine::PlayerPrefs;

namespace {

class WalletTest : public testing_support::WorldTest {
protected:
    std::vector<std::string> consoleLines() { return log().messages(engine::LogType::Console); }
    // Digits of the stored shadow, each -9..9.
    static std::vector<int> ShadowDigits() {
        // Subtracting the offset gives signed digits, most significant first.
        std::vector<int> d;
        for (char c : PlayerPrefs::GetString("FakeGold")) d.push_back(c - wallet::kShadowDigitOffset);
        return d;
    }
    // Each call makes a new object with its arming unset. The name matters, because the
    // missing-data test expects it as the context of the warning.
    GarageManager* Garage() { return engine::GameObject::Create("Garage")->AddComponent<GarageManager>(); }
};

TEST_F(WalletTest, NoKeysReadsZero) {
    EXPECT_EQ(GarageManager::FakeGold(), 0);
    EXPECT_TRUE(consoleLines().empty());
}

struct RoundTrip {
    std::int32_t value;
    std::vector<int> digits;  // empty: not checked digit by digit
};

// A negative value carries its sign in each nonzero digit, so no separate sign is stored: -45 ends
// in -4 and -5, and -4 * 10 - 5 gives -45. This also covers INT32_MIN, whose positive counterpart
// does not fit in 32 bits.
TEST_F(WalletTest, EveryValueRoundTripsThroughTheShadow) {
    const std::vector<RoundTrip> cases = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {123, {0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
        {-45, {0, 0, 0, 0, 0, 0, 0, 0, -4, -5}},
        {-1, {0, 0, 0, 0, 0, 0, 0, 0, 0, -1}},
        {1000000000, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {INT32_MAX, {2, 1, 4, 7, 4, 8, 3, 6, 4, 7}},
        {INT32_MIN, {-2, -1, -4, -7, -4, -8, -3, -6, -4, -8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        GarageManager::SetFakeGold(c.value);
        EXPECT_EQ(PlayerPrefs::GetInt("currency"), c.value);
        EXPECT_EQ(PlayerPrefs::GetString("FakeGold").size(), 10u);
        EXPECT_EQ(ShadowDigits(), c.digits);
        EXPECT_EQ(GarageManager::FakeGold(), c.value);
        // The codec is also checked without the store, which tells a coding error from a storage
        // error.
        EXPECT_EQ(wallet::DecodeShadow(wallet::EncodeShadow(c.value)), c.value);
    }
    EXPECT_TRUE(consoleLines().empty());
}

TEST_F(WalletTest, WritingDoesNotSaveTheStore) {
    const auto saves = PlayerPrefs::SaveCount();
    GarageManager::SetFakeGold(77);
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves);
}

// When the two copies disagree, the read returns the decoded shadow and logs that value, the
// stored number and the raw shadow, in this order. The lines are compared exactly, so the test
// reads the balance just once before looking at them.
TEST_F(WalletTest, TamperedBalanceBelievesTheShadowAndReportsThreeLines) {
    GarageManager::SetFakeGold(500);
    const std::string shadow = PlayerPrefs::GetString("FakeGold");
    PlayerPrefs::SetInt("currency", 999999);

    EXPECT_EQ(GarageManager::FakeGold(), 500);
    EXPECT_EQ(consoleLines(), (std::vector<std::string>{"K500", "gold999999", "goldfake:" + shadow}));
    // Neither copy is corrected.
    EXPECT_EQ(PlayerPrefs::GetInt("currency"), 999999);
    EXPECT_EQ(PlayerPrefs::GetString("FakeGold"), shadow);
}

// An absent or empty shadow is no disagreement: the plain number is believed and nothing is
// logged.
struct ShadowCase {
    const char* what;
    std::string shadow;  // "<absent>" leaves the key out
    int currency;
    int expected;
    bool reported;
};

// The foreign character takes two bytes but fills one digit place, so decoding goes by characters
// and not by bytes. Its sum is 5,123,456,789; taking off 2^32 = 4,294,967,296 leaves the expected
// 828,489,493.
TEST_F(WalletTest, EmptyShortAndLongShadows) {
    const std::string full = wallet::EncodeShadow(123456789);
    const std::vector<ShadowCase> cases = {
        {"absent", "<absent>", 42, 42, false},
        {"empty", "", 42, 42, false},
        // A shorter shadow gives the large weights only: "0", "1" -> 100,000,000.
        {"short, agreeing", full.substr(0, 2), 100000000, 100000000, false},
        {"short, disagreeing", full.substr(0, 2), 123456789, 100000000, true},
        // Characters after the tenth add nothing.
        {"long", full + full, 123456789, 123456789, false},
        // A character far from the digits counts by its remainder: U+0627 is 1575, (1575 - 80) % 10 = 5,
        // so the sum is 5,000,000,000 + 123,456,789, wrapped in 32 bits.
        {"foreign character", std::string("\xD8\xA7") + full.substr(1), 123456789, 828489493, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the store makes the absent case truly absent, since the previous shadow would
        // otherwise remain. The log is cleared so that the line count belongs to one case.
        PlayerPrefs::DeleteAll();
        log().clear();
        PlayerPrefs::SetInt("currency", c.currency);
        if (c.shadow != "<absent>") PlayerPrefs::SetString("FakeGold", c.shadow);
        EXPECT_EQ(GarageManager::FakeGold(), c.expected);
        EXPECT_EQ(consoleLines().size(), c.reported ? 3u : 0u);
        EXPECT_EQ(PlayerPrefs::GetInt("currency"), c.currency);
    }
}

struct SpendCase {
    int amount;
    bool ok;
    int after;
};

// The amounts sit on both sides of each limit. Without the refusal of negatives, spending -1 from
// 100 would leave 101, a credit.
TEST_F(WalletTest, TrySpendCoinsRefusesNegativeAndTooLargeAmounts) {
    const std::vector<SpendCase> cases = {{-1, false, 100}, {0, true, 100}, {100, true, 0}, {101, false, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        GarageManager::SetFakeGold(100);
        const auto saves = PlayerPrefs::SaveCount();
        EXPECT_EQ(GameManager::TrySpendCoins(c.amount), c.ok);
        EXPECT_EQ(GarageManager::FakeGold(), c.after);
        EXPECT_EQ(PlayerPrefs::GetInt("currency"), c.after);
        EXPECT_EQ(PlayerPrefs::SaveCount(), saves);
    }
}

TEST_F(WalletTest, OneArmingAllowsOneDebit) {
    GarageManager::SetFakeGold(1000);
    GarageManager* g = Garage();
    auto* label = engine::GameObject::Create("Coins")->AddComponent<engine::Text>();
    g->currency = label;

    // An unarmed call changes nothing, and the label stays empty because it is written only when
    // the change goes through.
    g->gsstbdinnfts(false, 100);  // not armed
    EXPECT_EQ(GarageManager::FakeGold(), 1000);
    EXPECT_EQ(label->text, "");

    const auto saves = PlayerPrefs::SaveCount();
    // The first call uses up the arming, so the second is ignored: 1000 becomes 900 and not 800. A
    // caller has to set kajsd again before each change.
    g->kajsd = true;
    g->gsstbdinnfts(false, 100);
    g->gsstbdinnfts(false, 100);
    EXPECT_EQ(GarageManager::FakeGold(), 900);
    EXPECT_EQ(PlayerPrefs::SaveCount(), saves);  // the next save of the store writes it out
    EXPECT_EQ(g->Gold, 900);
    EXPECT_EQ(label->text, "900");
    EXPECT_FALSE(g->kajsd);

    g->kajsd = true;
    g->gsstbdinnfts(true, 250);
    EXPECT_EQ(GarageManager::FakeGold(), 1150);
    EXPECT_EQ(label->text, "1150");
}

// The credit field is passed as the first argument of gsstbdinnfts: true adds the amount, false
// takes it off.
struct DebitCase {
    const char* what;
    int balance;
    bool credit;
    int amount;
    int after;
};

// A change that lowers the balance is refused if it would end below zero: a credit of -100 turns
// 500 into 400 but leaves 50 alone. A raise may still end below zero, as -20 + 5 = -15 shows.
// Negative debits are refused outright, since 50 - (-100) would pay out 100.
TEST_F(WalletTest, GarageDebitNeverGoesBelowZeroAndStopsAtTheTop) {
    const std::vector<DebitCase> cases = {
        {"whole balance", 300, false, 300, 0},
        {"one more than the balance", 300, false, 301, 300},
        {"debit from a negative balance", -20, false, 5, -20},
        {"credit on a negative balance", -20, true, 5, -15},
        {"credit past the top stops there", INT32_MAX, true, 1, INT32_MAX},
        {"negative debit is refused", 50, false, -100, 50},
        {"most negative debit is refused", 50, false, INT32_MIN, 50},
        {"negative credit within the balance", 500, true, -100, 400},
        {"negative credit past zero is refused", 50, true, -100, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GarageManager::SetFakeGold(c.balance);
        GarageManager* g = Garage();
        g->kajsd = true;
        g->gsstbdinnfts(c.credit, c.amount);
        EXPECT_EQ(GarageManager::FakeGold(), c.after);
        // The arming is spent even when the change is refused.
        EXPECT_FALSE(g->kajsd);
    }
}

struct MissionCase {
    const char* what;
    bool armed;
    int amount;
    bool ok;
    int after;
    bool stillArmed;
};

// Unlike the garage debit, a refusal here keeps the arming, so the player's next attempt can still
// go through. Spending zero succeeds and keeps it too; only a real debit uses it up.
TEST_F(WalletTest, TrySpendGoldForMission) {
    const std::vector<MissionCase> cases = {
        {"negative", true, -1, false, 500, true},
        {"not armed", false, 100, false, 500, false},
        {"above the balance", true, 501, false, 500, true},
        {"zero keeps the arming", true, 0, true, 500, true},
        {"debit", true, 200, true, 300, false},
        {"whole balance", true, 500, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GarageManager::SetFakeGold(500);
        GarageManager* g = Garage();
        g->kajsd = c.armed;
        EXPECT_EQ(g->TrySpendGoldForMission(c.amount), c.ok);
        EXPECT_EQ(GarageManager::FakeGold(), c.after);
        EXPECT_EQ(g->kajsd, c.stillArmed);
    }
}

TEST_F(WalletTest, FirstRunGrantReplacesTheBalanceOnce) {
    auto data = std::make_shared<GamesData>();
    data->baseGold = 2000;
    // Either class may run first; the other finds the flag set.
    for (bool garageFirst : {true, false}) {
        SCOPED_TRACE(garageFirst ? "garage first" : "GameStart first");
        engine::World::Reset();
        // The second round needs a store without the BasicValuesGiven flag, or neither class would
        // pay and the balance would stay at 50.
        PlayerPrefs::UseMemoryOnly();
        GarageManager::SetFakeGold(50);
        GarageManager* g = Garage();
        g->gameData = data;
        auto* starter = engine::GameObject::Create("Start")->AddComponent<GameStart>();
        // The data must be assigned before the Step below, because GameStart pays when it starts.
        starter->gameData = data;
        const auto saves = PlayerPrefs::SaveCount();
        // In the first round the garage pays and the starting GameStart finds the flag set; in the
        // second the Step alone makes the payment. Both end at 2000 and not 2050, as the grant
        // replaces the 50.
        if (garageFirst) g->GivePlayerBasicValues();
        Step();  // GameStart pays when it starts
        EXPECT_EQ(GarageManager::FakeGold(), 2000);
        EXPECT_EQ(PlayerPrefs::GetInt("BasicValuesGiven"), 1);
        EXPECT_EQ(PlayerPrefs::SaveCount(), saves);

        // A balance other than the grant makes a second payment visible, as it would turn 1234
        // back into 2000.
        GarageManager::SetFakeGold(1234);
        g->GivePlayerBasicValues();
        starter->GivePlayerBasicValues();
        EXPECT_EQ(GarageManager::FakeGold(), 1234);
    }
}

// The flag is written only with a payment. Setting it without data would lose the grant for good,
// while here the later call still pays 700.
TEST_F(WalletTest, FirstRunGrantWithoutDataPaysNothingAndStaysDue) {
    GarageManager::SetFakeGold(50);
    GarageManager* g = Garage();
    g->GivePlayerBasicValues();
    EXPECT_EQ(GarageManager::FakeGold(), 50);
    EXPECT_FALSE(PlayerPrefs::HasKey("BasicValuesGiven"));
    const auto warnings = log().entries();
    // This has to stop the test on failure, because the next lines index the first entry.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].type, engine::LogType::Warning);
    EXPECT_EQ(warnings[0].context, "Garage");

    g->gameData = std::make_shared<GamesData>();
    g->gameData->baseGold = 700;
    g->GivePlayerBasicValues();
    EXPECT_EQ(GarageManager::FakeGold(), 700);
}

// The stored keys keep the spelling of every kind (the wheel kind is "Wheel"
// in keys although the garage's enumerator is Wheeel).
TEST(ProgressKeysTest, EveryKindIsSpelledInTheKeysAsStored) {
    // The suffix is the truck name in brackets. The selection key ends with it, while the bought
    // key adds the model index after it, as in WheelBought[Sorna440]3.
    const std::string s = prefkeys::SuffixOf("Sorna440");
    struct Case {
        AccessoryKind kind;
        const char* selected;
        const char* bought;
    };
    const std::vector<Case> cases = {
        {AccessoryKind::Wheel, "SelectedCarWheel[Sorna440]", "WheelBought[Sorna440]3"},
        {AccessoryKind::Wheelr, "SelectedCarWheelr[Sorna440]", "WheelrBought[Sorna440]3"},
        {AccessoryKind::pich, "SelectedCarpich[Sorna440]", "pichBought[Sorna440]3"},
        {AccessoryKind::pichJ, "SelectedCarpichJ[Sorna440]", "pichJBought[Sorna440]3"},
        {AccessoryKind::Egzoz, "SelectedCarEgzoz[Sorna440]", "EgzozBought[Sorna440]3"},
        {AccessoryKind::Farman, "SelectedCarFarman[Sorna440]", "FarmanBought[Sorna440]3"},
        {AccessoryKind::Barband, "SelectedCarBarband[Sorna440]", "BarbandBought[Sorna440]3"},
        {AccessoryKind::Plack, "SelectedCarPlack[Sorna440]", "PlackBought[Sorna440]3"},
        {AccessoryKind::topy, "SelectedCartopy[Sorna440]", "topyBought[Sorna440]3"},
        {AccessoryKind::topyJ, "SelectedCartopyJ[Sorna440]", "topyJBought[Sorna440]3"},
        {AccessoryKind::light, "SelectedCarlight[Sorna440]", "lightBought[Sorna440]3"},
        {AccessoryKind::Meh, "SelectedCarMeh[Sorna440]", "MehBought[Sorna440]3"},
        {AccessoryKind::Police, "SelectedCarPolice[Sorna440]", "PoliceBought[Sorna440]3"},
    };
    // A kind added to the list without a row here fails the test, so its key spelling has to be
    // settled before progress is stored under it.
    ASSERT_EQ(cases.size(), kAllAccessoryKinds.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        EXPECT_EQ(prefkeys::SelectedCar(c.kind, s), c.selected);
        EXPECT_EQ(prefkeys::KindBought(c.kind, s, 3), c.bought);
    }
}

}  // namespace

// The delta has 64 bits so that a change wider than the whole balance range can be written.
struct ChangeCase {
    const char* what;
    int balance;
    std::int64_t delta;
    int after;
};

// Every coin writer (garage debit, delivery reward, mission cancel, guarded
// spend) goes through this one rule, so they agree at both ends of the range.
TEST_F(WalletTest, EveryCoinChangeIsHeldToTheStoredRange) {
    // In the last case INT32_MIN + 2^32 is 2,147,483,648, one above the top, so it is held to
    // INT32_MAX. Cut to 32 bits, that delta would be 0 and the balance would not move. There is no
    // floor at zero here; refusing an overdraft is left to the spending methods.
    const std::vector<ChangeCase> cases = {
        {"plain credit", 100, 1000, 1100},
        {"plain debit", 100, -30, 70},
        {"credit to the top", INT32_MAX - 5, 5, INT32_MAX},
        {"credit past the top", INT32_MAX - 5, 1000, INT32_MAX},
        {"debit past the bottom", INT32_MIN + 5, -1000, INT32_MIN},
        {"credit across the whole range and past it", INT32_MIN, std::int64_t{1} << 32, INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GarageManager::SetFakeGold(c.balance);
        EXPECT_EQ(wallet::Change(c.delta), c.after);
        EXPECT_EQ(GarageManager::FakeGold(), c.after);
        // The shadow must move together with the number, or the next read would report a mismatch
        // and return the old balance.
        EXPECT_EQ(engine::PlayerPrefs::GetString(prefkeys::kFakeGold, ""), wallet::EncodeShadow(c.after));
    }
}
