#pragma once
// The garage screen's manager. It owns the game's coin balance (the static
// FakeGold), the garage's one-shot debit and the first-run grant; the screen
// itself is built on top of these members.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/ui/Text.h"
#include "game/garage/GamesData.h"
#include "game/garage/vehicleList.h"

class GarageManager : public engine::Behaviour {
public:
    // The coin balance. Every part of the game reads and changes coins only here.
    static int FakeGold();
    // Writes the shadow, then the balance; does not save the store.
    static void SetFakeGold(int value);

    // One-shot permission for gsstbdinnfts: a purchase sets it right before its debit.
    bool kajsd = false;
    // The garage's copy of the balance.
    int Gold = 0;
    // The garage's coin label.
    engine::Ref<engine::Text> currency;
    // The data asset of the first-run grant.
    GamesDataPtr gameData;
    // The garage's truck catalogue.
    engine::Ref<vehicleList> Cars;

    // With kajsd set: credits (l true) or debits (l false) `a` coins, clears
    // kajsd and refreshes Gold and the label. Without it: nothing. A debit
    // that would take the balance below zero is refused (the arming is used up).
    void gsstbdinnfts(bool l, int a);
    // A guarded debit through the same one-shot flag: false for a negative
    // amount, without kajsd, or when the balance is below the amount.
    bool TrySpendGoldForMission(int amount);
    // The first-run grant (once per installation).
    void GivePlayerBasicValues();
    // "[" + NameLogo + "]" of catalogue entry `carid` of Cars.
    std::string IdToname(int carid) const;
};
