/*
 * Keeps a coin balance in two preference entries, a number and a ten-letter text, and converts
 * between them. Read compares the two and Write sets both; Change goes through Read and then
 * Write, so a change made while the copies disagree starts from the text's value and leaves them
 * equal again. GrantFirstRun skips Read and replaces whatever balance is there.
 */
#include "game/garage/Wallet.h"

#include <limits>

#include "engine/Engine.h"
#include "engine/prefs/PlayerPrefs.h"
#include "game/garage/GamesData.h"
#include "game/garage/PrefKeys.h"

namespace wallet {

namespace {

constexpr std::int32_t kWeights[10] = {1000000000, 100000000, 10000000, 1000000, 100000,
                                       10000,      1000,      100,      10,      1};

// The UTF-16 code units of a UTF-8 text; a malformed byte counts as U+FFFD.
std::u16string ToUtf16(const std::string& s) {
    std::u16string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b0 < 0x80) {
            cp = b0;
        } else {
            const std::size_t need = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
            if (need && i + need <= s.size()) {
                // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for
                // sequences of two, three or four bytes.
                std::uint32_t v = b0 & (0x7F >> need);
                bool ok = true;
                for (std::size_t k = 1; k < need; ++k) {
                    const auto b = static_cast<unsigned char>(s[i + k]);
                    // On a bad continuation byte len stays 1, so only the lead byte is consumed
                    // and the bytes after it are decoded afresh.
                    if ((b & 0xC0) != 0x80) { ok = false; break; }
                    v = (v << 6) | (b & 0x3F);
                }
                if (ok) { cp = v; len = need; }
            }
        }
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // Splits into a surrogate pair, which takes two positions in DecodeShadow: U+1F600
            // leaves 0xF600 and gives D83D, DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp));
        }
        i += len;
    }
    return out;
}

}  // namespace

std::string EncodeShadow(std::int32_t value) {
    std::string s = "0000000000";
    for (int i = 0; i < 10; ++i) {
        // 1234 becomes "PPPPPPQRST" and -25 becomes "PPPPPPPPNK". The value is never negated, so
        // the lowest 32-bit number works too.
        const int digit = (value / kWeights[i]) % 10;  // truncates; takes the sign of the value
        s[static_cast<std::size_t>(i)] = static_cast<char>(digit + kShadowDigitOffset);
    }
    return s;
}

std::int32_t DecodeShadow(const std::string& shadow) {
    std::uint32_t sum = 0;
    std::size_t pos = 0;
    for (char16_t c : ToUtf16(shadow)) {
        if (pos >= 10) break;  // weight 0 from here on
        // The remainder keeps the sign, so 'N' (78) gives -2 and 'T' (84) gives 4.
        const int digit = (static_cast<int>(c) - kShadowDigitOffset) % 10;
        // The product needs 64 bits, as 9 * 1000000000 exceeds 32. Negative digits wrap in the
        // unsigned sum, and the final cast brings them back: -20 and -5 end as -25.
        sum += static_cast<std::uint32_t>(static_cast<std::int64_t>(kWeights[pos]) * digit);
        ++pos;
    }
    return static_cast<std::int32_t>(sum);
}

std::int32_t Read() {
    using engine::PlayerPrefs;
    const std::int32_t stored = PlayerPrefs::GetInt(prefkeys::kCurrency, 0);
    const std::string shadow = PlayerPrefs::GetString(prefkeys::kFakeGold, "");
    if (shadow.empty()) return stored;
    const std::int32_t decoded = DecodeShadow(shadow);
    if (decoded == stored) return stored;
    engine::Console::WriteLine("K" + std::to_string(decoded));
    engine::Console::WriteLine("gold" + std::to_string(stored));
    engine::Console::WriteLine("goldfake:" + shadow);
    return decoded;
}

bool CopiesAgree() {
    using engine::PlayerPrefs;
    const std::string shadow = PlayerPrefs::GetString(prefkeys::kFakeGold, "");
    return shadow.empty() || DecodeShadow(shadow) == PlayerPrefs::GetInt(prefkeys::kCurrency, 0);
}

void Write(std::int32_t value) {
    // Read prefers the shadow, so once this line has run it already returns the new balance.
    engine::PlayerPrefs::SetString(prefkeys::kFakeGold, EncodeShadow(value));
    engine::PlayerPrefs::SetInt(prefkeys::kCurrency, value);
}

std::int32_t Change(std::int64_t delta) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    // |delta| is bounded by the callers' int amounts, so the sum cannot overflow 64 bits.
    const std::int64_t sum = static_cast<std::int64_t>(Read()) + delta;
    // A balance of 2147483000 plus 1000 stops at 2147483647, so the balance may move by less than
    // delta.
    const auto next = static_cast<std::int32_t>(sum < lo ? lo : (sum > hi ? hi : sum));
    Write(next);
    return next;
}

void GrantFirstRun(const GamesData* data, const engine::Object* context) {
    if (engine::PlayerPrefs::GetInt(prefkeys::kBasicValuesGiven, 0) != 0) return;
    if (!data) {
        // Nothing to pay from: leave the flag clear so that a later start with its data pays.
        engine::Debug::LogWarning("First-run coins not granted: no GamesData asset is set", context);
        return;
    }
    // Paid before the flag is set: if the flag were not stored, the next start would set the same
    // amount again, not add to it.
    Write(data->baseGold);
    engine::PlayerPrefs::SetInt(prefkeys::kBasicValuesGiven, 1);
}

}  // namespace wallet
