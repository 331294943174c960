#pragma once
// The coin wallet: the balance "currency" with its text shadow "FakeGold".
// GarageManager::FakeGold is the game's one door to it; these are the rules
// behind that door, shared by the garage, the driving scene and GameStart.

#include <cstdint>
#include <string>

class GamesData;

namespace engine {
class Object;
}

namespace wallet {

// Added to every digit (-9..9) of the shadow; gives the letters 'G'..'Y'.
inline constexpr int kShadowDigitOffset = 80;

// The ten-character shadow of `value`, most significant digit first.
std::string EncodeShadow(std::int32_t value);
// The value a shadow stands for: characters after the tenth add nothing, a
// shorter text gives the large weights only; the sum wraps in 32 bits.
std::int32_t DecodeShadow(const std::string& shadow);

// The balance: the shadow's value when the two copies disagree (reported
// with three console lines; neither key is corrected), else "currency".
std::int32_t Read();
// Whether the two copies agree (or there is no shadow): Read says nothing then.
bool CopiesAgree();
// Writes the shadow, then "currency". Does not save the store.
void Write(std::int32_t value);
// The one rule of every coin change: the balance plus `delta`, taken in 64
// bits and held to the stored 32-bit range (a huge reward stops at the top, a
// huge charge at the bottom; neither wraps round to the other sign). Writes
// and returns the new balance. Whether a debit may take the balance below zero
// is the caller's test; this only guarantees the arithmetic.
std::int32_t Change(std::int64_t delta);

// The first-run grant: once per installation, sets the balance to
// data.baseGold (replacing it) and marks "BasicValuesGiven". No save.
// Without data nothing is paid and the grant stays due; the warning names
// `context`, the component that asked for the grant.
void GrantFirstRun(const GamesData* data, const engine::Object* context = nullptr);

}  // namespace wallet
