#include "game/garage/GarageManager.h"

#include <cstdint>

#include "game/garage/PrefKeys.h"
#include "game/garage/Wallet.h"

int GarageManager::FakeGold() { return wallet::Read(); }

void GarageManager::SetFakeGold(int value) { wallet::Write(value); }

void GarageManager::gsstbdinnfts(bool l, int a) {
    if (!kajsd) return;
    kajsd = false;
    const std::int64_t balance = FakeGold();
    const std::int64_t next = l ? balance + a : balance - a;
    if (next < 0 && next < balance) return;  // a purchase never takes the balance below zero
    // Beyond the 32-bit range the balance wraps, as the stored integer always has.
    const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(next)));
    SetFakeGold(wrapped);
    Gold = wrapped;
    if (auto* label = currency.get()) label->text = std::to_string(wrapped);
}

bool GarageManager::TrySpendGoldForMission(int amount) {
    if (amount < 0 || !kajsd) return false;
    const int balance = FakeGold();
    if (balance < amount) return false;
    if (amount == 0) return true;
    gsstbdinnfts(false, amount);
    return FakeGold() == balance - amount;
}

void GarageManager::GivePlayerBasicValues() { wallet::GrantFirstRun(gameData.get(), this); }

std::string GarageManager::IdToname(int carid) const { return prefkeys::TruckSuffix(Cars.get(), carid); }
