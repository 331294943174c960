#pragma once
// The game's content: tags, layers, scenes and templates.

namespace content {

// Registers the tags, layers and scenes of the game (build index 0 first). Safe to call again.
void RegisterGame();
// The player's coin balance as the game reads it.
int CoinBalance();

}  // namespace content
