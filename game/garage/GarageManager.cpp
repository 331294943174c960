#include "game/garage/GarageManager.h"

#include <cstdint>

#include "game/garage/PrefKeys.h"
#include "game/garage/Wallet.h"

int GarageManager::FakeGold() { return wallet::Read(); }

void GarageManager::SetFakeGold(int value) { wallet::Write(value); }

void GarageManager::gsstbdinnfts(bool l, int a) {
    if (!kajsd) return;
    kajsd = false;
    if (!l && a < 0) return;  // a debit of a negative amount would be a credit in disguise
    const std::int64_t balance = FakeGold();
    const std::int64_t next = l ? balance + a : balance - a;
    if (next < 0 && next < balance) return;  // a purchase never takes the balance below zero
    const std::int32_t now = wallet::Change(next - balance);
    Gold = now;
    if (auto* label = currency.get()) label->text = std::to_string(now);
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
