/*
 * Forwards the grant to wallet::GrantFirstRun with gameData, which may be null.
 */
#include "game/garage/GameStart.h"

#include "game/garage/Wallet.h"

void GameStart::Start() { GivePlayerBasicValues(); }

void GameStart::GivePlayerBasicValues() { wallet::GrantFirstRun(gameData.get(), this); }
