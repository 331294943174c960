#pragma once
// The game's content: tags, layers, scenes and templates.

namespace content {

// Coins a new player starts with (the first-run grant, paid once per
// installation by the first scene the player enters: the first scene, the
// garage or the driving scene): enough for the second truck or a few
// accessories, not for the third truck.
inline constexpr int kStartingCoins = 5000;

// Registers the tags, layers and scenes of the game (build index 0 first). Safe to call again.
void RegisterGame();
// The player's coin balance as the game reads it.
int CoinBalance();

}  // namespace content
