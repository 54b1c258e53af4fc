#include "app/TCrypt.h"

#include "app/ScramblerKey.h"
#include "platform/base/Exception.h"
#include "platform/base/Random.h"
#include "platform/base/Secret.h"
#include "platform/base/Text.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::u16string_view kAlphabet16 = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";
// Four-bit values from 0 to 15 index the key, hence at least 16 characters.
constexpr std::size_t kMinKeyLength = 16;

bool IsValidKey(const std::u16string& key) {
    if (key.size() < kMinKeyLength) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (kAlphabet16.find(key[i]) == std::u16string_view::npos) return false;
        // A repeated character would make its position ambiguous when decoding.
        if (key.find(key[i], i + 1) != std::u16string::npos) return false;
    }
    return true;
}

// Moves the last character of the working key to its front.
void Rotate(std::u16string& key) {
    // Reverse iterators make this a right shift: "ABCD" becomes "DABC". The key must not be empty.
    std::rotate(key.rbegin(), key.rbegin() + 1, key.rend());
}

std::u16string FillerPool(const std::u16string& key) {
    std::u16string pool;
    for (const char16_t c : kAlphabet16)
        if (key.find(c) == std::u16string::npos) pool += c;
    return pool;
}

std::u16string RandomDraw(std::u16string chars, std::int32_t count) {
    std::u16string out;
    for (std::int32_t i = 0; i < count && !chars.empty(); ++i) {
        const auto len = static_cast<std::int32_t>(chars.size());
        const auto pos = static_cast<std::size_t>(len - Random(len) - 1);  // 1-based L - random(L)
        out += chars[pos];
        chars.erase(pos, 1);
    }
    return out;
}

}  // namespace

std::string TCrypt::ScramblerKey() { return ORMEL_SCRAMBLER_KEY; }

bool TCrypt::IsValidSecurityString(const std::string& SecurityString) {
    return IsValidKey(Utf8ToUtf16(SecurityString));
}

std::string TCrypt::EncodePWDEx(const std::string& Data, const std::string& SecurityString,
                                std::int32_t MinV, std::int32_t MaxV) {
    std::int32_t lo = MinV;
    std::int32_t hi = MaxV;
    if (hi < lo) std::swap(lo, hi);
    if (lo < 0) lo = 0;
    if (hi > 100) hi = 100;
    // With MinV above 100 the bounds cross again; the draws below then use a range of 0.
    const std::int32_t spread = std::max(hi - lo, 0);

    const std::u16string key = Utf8ToUtf16(SecurityString);
    if (!IsValidKey(key)) return {};

    const std::u16string data = Utf8ToUtf16(Data);
    // U+0100 would give 256 / 16 = 16, a position that a 16-character key doesn't have.
    for (const char16_t c : data)
        if (c > 0xFF)
            throw Exception("Passwords can hold only characters up to U+00FF; this one can't be stored.");

    const std::u16string pool = FillerPool(key);
    std::u16string working = key;
    std::u16string carriers;
    carriers.reserve(data.size() * 2);
    // With key "0123456789ABCDEF", "A" (65) gives 65 % 16 = 1, so "1"; after one rotation 65 / 16
    // = 4 picks "3".
    for (const char16_t c : data) {
        carriers += working[c % 16];
        Rotate(working);
        carriers += working[c / 16];
        Rotate(working);
    }

    std::u16string result = RandomDraw(pool, lo + 1 + Random(spread));
    for (const char16_t carrier : carriers) {
        result += carrier;
        // Each draw starts from the full pool, so a filler can recur in another gap but not within
        // one.
        result += RandomDraw(pool, lo + Random(spread));
    }
    return Utf16ToUtf8(result);
}

std::string TCrypt::DecodePWDEx(const std::string& Data, const std::string& SecurityString) {
    const std::u16string key = Utf8ToUtf16(SecurityString);
    if (!IsValidKey(key)) return kDecodeFailure;

    std::u16string kept;
    for (const char16_t c : Utf8ToUtf16(Data))
        if (key.find(c) != std::u16string::npos) kept += c;
    if (kept.size() % 2 != 0) return kDecodeFailure;

    std::u16string working = key;
    std::u16string result;
    result.reserve(kept.size() / 2);  // the password: one buffer, wiped below
    for (std::size_t i = 0; i < kept.size(); i += 2) {
        const std::size_t p = working.find(kept[i]);
        Rotate(working);
        const std::size_t q = working.find(kept[i + 1]);
        Rotate(working);
        result += static_cast<char16_t>(p + 16 * q);
    }
    std::string text = Utf16ToUtf8(result);
    WipeText(result);
    return text;
}

std::string TCrypt::MakeRNDString(const std::string& Chars, std::int32_t Count) {
    return Utf16ToUtf8(RandomDraw(Utf8ToUtf16(Chars), Count));
}

std::string TCrypt::GeneratePWDSecutityString() {
    // Sixteen draws without replacement from distinct characters satisfy IsValidKey.
    return Utf16ToUtf8(RandomDraw(std::u16string(kAlphabet16), 16));
}

std::u16string TCrypt::EnDeCrypt(const std::u16string& Value) {
    std::u16string out = Value;
    // The complement is computed as an int; the cast keeps the low 16 bits, so 0x0041 becomes
    // 0xFFBE.
    for (char16_t& c : out) c = static_cast<char16_t>(~c);
    return out;
}
