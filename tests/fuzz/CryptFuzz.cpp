// The stored-password scrambler.
// Oracles: any stored text reads back without failing, as the failure result, the empty text or
// a text; a Latin-1 password scrambled with the key of the build (and with a key drawn from the
// input) reads back as itself, and its scrambled text holds only the alphabet.

#include "app/TCrypt.h"
#include "platform/base/Text.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {
// The input's bytes taken as Latin-1 characters, as UTF-8.
std::string Latin1(const std::uint8_t* data, std::size_t size) {
    std::u16string units(data, data + size);
    return Utf16ToUtf8(units);
}

void CheckRoundTrip(const std::string& password, const std::string& key, std::int32_t lo, std::int32_t hi) {
    std::string scrambled;
    FUZZ_CHECK(SucceedsOrRaisesPlainError([&] { scrambled = TCrypt::EncodePWDEx(password, key, lo, hi); }, "EncodePWDEx"),
               "a Latin-1 password can be scrambled");
    FUZZ_CHECK(scrambled.find_first_not_of(TCrypt::kAlphabet) == std::string::npos, "scrambled text holds only the alphabet");
    FUZZ_CHECK(TCrypt::DecodePWDEx(scrambled, key) == password, "a scrambled Latin-1 password reads back as itself");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string key = TCrypt::ScramblerKey();
    const std::string stored(reinterpret_cast<const char*>(data), size);
    SucceedsOrRaisesPlainError([&] { TCrypt::DecodePWDEx(stored, key); }, "DecodePWDEx of any stored text");

    const std::string password = Latin1(data, size);
    CheckRoundTrip(password, key, 0, 5);
    if (size >= 2) {
        // Other bounds, from the input, including swapped, negative and past 100 (on a short
        // password: up to 100 fillers follow each carrier).
        CheckRoundTrip(Latin1(data, std::min<std::size_t>(size, 16)), key, static_cast<std::int8_t>(data[0]),
                       static_cast<std::int8_t>(data[1]) * 2);
        // Another valid key: 16 distinct characters of the alphabet picked by the input.
        std::string other;
        std::string pool = TCrypt::kAlphabet;
        for (std::size_t i = 0; other.size() < 16; ++i) {
            const std::size_t at = (i < size ? data[i] : i) % pool.size();
            other += pool[at];
            pool.erase(at, 1);
        }
        FUZZ_CHECK(TCrypt::IsValidSecurityString(other), "16 distinct alphabet characters are a valid key");
        CheckRoundTrip(password, other, 0, 5);
    }
    return 0;
}
