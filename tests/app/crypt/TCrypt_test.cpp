/*
 * Exercises TCrypt both as a round trip and as a text format. LayoutOf splits a scrambled text
 * into carriers, the characters found in the key, and fillers, all the others, so tests can count
 * both without decoding. Many tests share the build key kKey, while the invalid-key and
 * generated-key tests use keys of their own. Two parameterized suites push filler bounds and bad
 * keys through the same checks. The remaining tests cover random strings, key generation and the
 * complementing EnDeCrypt.
 */
#include "app/TCrypt.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kKey = TCrypt::ScramblerKey();

bool InKey(char16_t c, const std::u16string& key) { return key.find(c) != std::u16string::npos; }

// Splits a scrambled text into the head's filler count and the filler count after each carrier.
struct Layout {
    std::size_t head = 0;
    // One entry per carrier, 0 when the next carrier follows directly, so runs.size() is also the
    // number of carriers.
    std::vector<std::size_t> runs;
};

Layout LayoutOf(const std::string& scrambled, const std::string& key) {
    const std::u16string s = Utf8ToUtf16(scrambled);
    const std::u16string k = Utf8ToUtf16(key);
    Layout l;
    std::size_t i = 0;
    while (i < s.size() && !InKey(s[i], k)) ++l.head, ++i;
    // The loop above and the inner loop both stop on a key character or at the end, so s[i] is a
    // carrier whenever this body starts. With the key "K7", the text "abKcd7" gives head 2 and
    // runs {2, 0}.
    while (i < s.size()) {
        ++i;  // the carrier
        std::size_t run = 0;
        while (i < s.size() && !InKey(s[i], k)) ++run, ++i;
        l.runs.push_back(run);
    }
    return l;
}

// The explicit length of 1 keeps code 0 as a real character instead of an empty text. Codes from
// 128 up take two bytes in UTF-8.
std::string Latin1(char16_t code) { return Utf16ToUtf8(std::u16string(1, code)); }

}  // namespace

TEST(TCryptKey, BuildKeyIsAValidSixteenCharacterSecurityString) {
    EXPECT_EQ(kKey.size(), 16u);
    EXPECT_TRUE(TCrypt::IsValidSecurityString(kKey));
}

TEST(TCryptRoundTrip, EveryLatin1CodeReadsBack) {
    for (int code = 0; code < 256; ++code) {
        // Plain letters on both sides show whether the tested code shifts, cuts or swallows its
        // neighbours.
        std::string pwd = "a";
        pwd += Latin1(static_cast<char16_t>(code));
        pwd += "z";
        const std::string scrambled = TCrypt::EncodePWDEx(pwd, kKey, 0, 5);
        ASSERT_EQ(TCrypt::DecodePWDEx(scrambled, kKey), pwd) << "code " << code;
    }
}

TEST(TCryptRoundTrip, WholeLatin1RangeInOnePassword) {
    // Code 0 comes first, so this also fails if any step treats the password as ending at a NUL.
    std::u16string all;
    for (int code = 0; code < 256; ++code) all += static_cast<char16_t>(code);
    const std::string pwd = Utf16ToUtf8(all);
    EXPECT_EQ(TCrypt::DecodePWDEx(TCrypt::EncodePWDEx(pwd, kKey, 0, 5), kKey), pwd);
}

TEST(TCryptRoundTrip, EmptyPasswordIsAHeadOfFillersOnly) {
    const std::string scrambled = TCrypt::EncodePWDEx("", kKey, 0, 5);
    const Layout l = LayoutOf(scrambled, kKey);
    EXPECT_TRUE(l.runs.empty());
    // The head holds at least one filler, so a scrambled empty password differs from the empty
    // text that an invalid key gives.
    EXPECT_GE(l.head, 1u);
    EXPECT_LE(l.head, 5u);
    EXPECT_EQ(TCrypt::DecodePWDEx(scrambled, kKey), "");
}

TEST(TCryptRoundTrip, SamePasswordScramblesDifferentlyAndOnlyIntoTheAlphabet) {
    const std::string a = TCrypt::EncodePWDEx("abc", kKey, 0, 5);
    std::string b;
    // Fillers are random: two draws differ except by a rare coincidence.
    for (int i = 0; i < 10 && (b.empty() || b == a); ++i) b = TCrypt::EncodePWDEx("abc", kKey, 0, 5);
    EXPECT_NE(a, b);
    for (const std::string& s : {a, b}) {
        // Three characters make six carriers, and the head adds at least one filler, so 7 is the
        // shortest possible result.
        EXPECT_GE(s.size(), 7u);
        EXPECT_EQ(s.find_first_not_of(TCrypt::kAlphabet), std::string::npos) << s;
        EXPECT_EQ(TCrypt::DecodePWDEx(s, kKey), "abc");
    }
}

TEST(TCryptFormat, TwoCarriersPerCharacterFollowTheKeyRotation) {
    // "A" is code 65: carriers key[65 mod 16] = key[1], then after one rotation key'[65 div 16] = key'[4].
    const std::u16string key = Utf8ToUtf16(kKey);
    // One rotation moves the last character to the front: "ABCD" becomes "DABC".
    std::u16string rotated = key.back() + key.substr(0, key.size() - 1);
    const std::u16string s = Utf8ToUtf16(TCrypt::EncodePWDEx("A", kKey, 2, 2));
    std::u16string carriers;
    for (const char16_t c : s)
        if (InKey(c, key)) carriers += c;
    ASSERT_EQ(carriers.size(), 2u);
    EXPECT_EQ(carriers[0], key[1]);
    EXPECT_EQ(carriers[1], rotated[4]);
}

// minV and maxV go to EncodePWDEx as they stand, and the other four are inclusive limits on what
// comes out. Bounds 0 and 5 give runs of 0 to 4, so the upper bound is left out, while equal
// bounds 2 and 2 give exactly 2. The head limits are one above the run limits, capped at 48.
struct BoundsCase {
    const char* name;
    std::int32_t minV, maxV;
    std::size_t headMin, headMax, runMin, runMax;
};

class TCryptBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(TCryptBounds, FillerCountsStayWithinTheBounds) {
    const BoundsCase& c = GetParam();
    // The counts are drawn at random, so a single text could miss a draw outside the limits.
    for (int round = 0; round < 30; ++round) {
        const std::string s = TCrypt::EncodePWDEx("secret", kKey, c.minV, c.maxV);
        const Layout l = LayoutOf(s, kKey);
        // Six characters with two carriers each. A different count would mean that a filler came
        // from the key.
        ASSERT_EQ(l.runs.size(), 12u);
        EXPECT_GE(l.head, c.headMin);
        EXPECT_LE(l.head, c.headMax);
        for (const std::size_t r : l.runs) {
            EXPECT_GE(r, c.runMin);
            EXPECT_LE(r, c.runMax);
        }
        EXPECT_EQ(TCrypt::DecodePWDEx(s, kKey), "secret");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TCryptBounds,
    ::testing::Values(BoundsCase{"callers", 0, 5, 1, 5, 0, 4}, BoundsCase{"swapped", 5, 0, 1, 5, 0, 4},
                      BoundsCase{"exact", 2, 2, 3, 3, 2, 2}, BoundsCase{"negative_min", -3, 1, 1, 1, 0, 0},
                      // A bound of 100 can't draw more fillers than the 48-character pool holds.
                      BoundsCase{"above_100", 0, 150, 1, 48, 0, 48},
                      BoundsCase{"both_above_100", 150, 150, 48, 48, 48, 48}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct InvalidKeyCase {
    const char* name;
    std::string key;
};

class TCryptInvalidKey : public ::testing::TestWithParam<InvalidKeyCase> {};

TEST_P(TCryptInvalidKey, ScramblingGivesEmptyAndReadingBackGivesTheFailureResult) {
    const std::string& key = GetParam().key;
    EXPECT_FALSE(TCrypt::IsValidSecurityString(key));
    EXPECT_EQ(TCrypt::EncodePWDEx("abc", key, 0, 5), "");
    // Reading back reports a bad key as the single byte 0x01, which differs from the empty text of
    // a password that really is empty.
    EXPECT_EQ(TCrypt::DecodePWDEx("abcdef", key), std::string("\x01"));
}

// The first three keys break one rule each: 15 characters, K at both ends, and a '-' that the
// alphabet lacks.
INSTANTIATE_TEST_SUITE_P(Cases, TCryptInvalidKey,
                         ::testing::Values(InvalidKeyCase{"fifteen", "K7mQ2xR9vT4bN8c"},
                                           InvalidKeyCase{"repeated", "K7mQ2xR9vT4bN8cK"},
                                           InvalidKeyCase{"outside_alphabet", "K7mQ2xR9vT4bN8c-"},
                                           InvalidKeyCase{"empty", ""}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TCryptDecode, TextsThatWereNeverScrambled) {
    // No character of the key: the empty text. An odd number of key characters: the failure result.
    std::string noKeyChars;
    for (const char c : std::string(TCrypt::kAlphabet))
        if (kKey.find(c) == std::string::npos) noKeyChars += c;
    EXPECT_EQ(TCrypt::DecodePWDEx(noKeyChars, kKey), "");
    // Carriers are read in pairs, so three of them leave one without a partner.
    EXPECT_EQ(TCrypt::DecodePWDEx(kKey.substr(0, 3), kKey), std::string("\x01"));
}

TEST(TCryptEncode, CharactersAboveLatin1AreRefusedLoudly) {
    // U+0100 is code 256, the first that two carriers cannot hold, as 16 * 16 values end at 255.
    for (const char* pwd : {"caf\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC4\x80"}) {  // euro, emoji, U+0100
        EXPECT_THROW(TCrypt::EncodePWDEx(pwd, kKey, 0, 5), Exception) << pwd;
    }
}

TEST(TCryptRandomString, DrawsWithoutRepetitionAndStopsWhenCharsRunOut) {
    const std::string s = TCrypt::MakeRNDString("abcdef", 6);
    EXPECT_EQ(s.size(), 6u);
    // Six characters that include all six letters can only be a reordering, which rules out
    // repetition.
    for (const char c : std::string("abcdef")) EXPECT_NE(s.find(c), std::string::npos);
    EXPECT_EQ(TCrypt::MakeRNDString("abc", 10).size(), 3u);
    EXPECT_EQ(TCrypt::MakeRNDString("", 3), "");
    EXPECT_EQ(TCrypt::MakeRNDString("abc", -1), "");
}

TEST(TCryptSecurityString, GeneratedStringsAreValid) {
    for (int i = 0; i < 20; ++i) {
        const std::string k = TCrypt::GeneratePWDSecutityString();
        EXPECT_TRUE(TCrypt::IsValidSecurityString(k)) << k;
        EXPECT_EQ(TCrypt::DecodePWDEx(TCrypt::EncodePWDEx("pw", k, 0, 5), k), "pw");
    }
}

TEST(TCryptEnDeCrypt, ComplementsEveryUnitAndIsItsOwnInverse) {
    // The last two units are a surrogate pair. Their complements, 0x27C2 and 0x21FF, are no
    // surrogates, so the work has to go unit by unit and not by code point.
    const std::u16string v = {u'A', u'z', 0x00E9, 0xD83D, 0xDE00};
    const std::u16string once = TCrypt::EnDeCrypt(v);
    ASSERT_EQ(once.size(), v.size());
    // The complement is computed as an int, so the cast is needed to cut 0xFFFFFFBE down to
    // 0xFFBE.
    EXPECT_EQ(once[0], static_cast<char16_t>(~u'A'));
    EXPECT_EQ(TCrypt::EnDeCrypt(once), v);
}
