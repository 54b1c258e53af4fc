/*
 * Pins down the edge behaviour of the text helpers and of Random: strict integer parsing,
 * trimming, conversion between UTF-8 and UTF-16, ASCII case and the range of random numbers. The
 * integer cases run through both the Try form and the throwing form, which must agree. Many inputs
 * sit right at a boundary, so a changed comparison or a missed length shows up as a failing case.
 */
#include "platform/base/Exception.h"
#include "platform/base/Random.h"
#include "platform/base/Text.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <tuple>

// The value is compared only when ok is true; in refused cases its 0 is a filler.
struct IntCase {
    const char* text;
    bool ok;
    std::int32_t value;
};

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, StrictThirtyTwoBitDecimal) {
    const IntCase& c = GetParam();
    // A start value that no case expects, so a failed parse that still writes to the target is
    // noticed.
    std::int32_t v = 12345;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
        EXPECT_EQ(v, 12345) << "a failed parse leaves the target alone";
        // A plain try block instead of a throw assertion, because the message is compared too: for
        // "1.5" it must be "'1.5' is not a valid integer value".
        try {
            StrToInt(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), std::string("'") + c.text + "' is not a valid integer value");
        }
    }
}

// The limits come in pairs: 2147483647 is read and 2147483648 refused, likewise at the negative
// end. Twenty nines exceed even 64 bits, so a wider accumulator alone would not catch them. "/"
// and ":" are the ASCII neighbours of '0' and '9', and the byte B1 is '1' with its high bit set.
INSTANTIATE_TEST_SUITE_P(Cases, StrToIntTest,
                         ::testing::Values(IntCase{"0", true, 0}, IntCase{"12", true, 12},
                                           IntCase{"-10", true, -10}, IntCase{"+7", true, 7},
                                           IntCase{"007", true, 7}, IntCase{"2147483647", true, INT32_MAX},
                                           IntCase{"-2147483648", true, INT32_MIN},
                                           IntCase{"2147483648", false, 0}, IntCase{"-2147483649", false, 0},
                                           IntCase{"99999999999999999999", false, 0}, IntCase{"", false, 0},
                                           IntCase{"-", false, 0}, IntCase{" 1", false, 0},
                                           IntCase{"1 ", false, 0}, IntCase{"1.5", false, 0},
                                           IntCase{"0x10", false, 0}, IntCase{"abc", false, 0},
                                           // Nine digits and fewer are read in line, longer or
                                           // signed texts by the full reader: both sides of it.
                                           IntCase{"999999999", true, 999999999},
                                           IntCase{"1000000000", true, 1000000000},
                                           IntCase{"000000000", true, 0}, IntCase{"0000000001", true, 1},
                                           IntCase{"-999999999", true, -999999999},
                                           IntCase{"12345678a", false, 0}, IntCase{"a12345678", false, 0},
                                           IntCase{"/", false, 0}, IntCase{":", false, 0},
                                           IntCase{"1:", false, 0}, IntCase{"\xB1", false, 0},
                                           IntCase{"123456789 ", false, 0}));

TEST(TextTest, TrimRemovesSpacesAndControlCharactersOnly) {
    // The space between a and b stays: only the ends are trimmed.
    EXPECT_EQ(Trim(" \t\r\n a b \x01\x1f "), "a b");
    EXPECT_EQ(Trim("   "), "");
    // Where char is signed these bytes are negative, so a plain signed comparison with the space
    // would wrongly cut them off.
    EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space is above U+0020
}

TEST(TextTest, Utf16RoundTripAndInvalidInput) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e-acute, euro, emoji
    const std::u16string u = Utf8ToUtf16(s);
    // One, two, three and four UTF-8 bytes become 1 + 1 + 1 + 2 = 5 units, the emoji being a
    // surrogate pair.
    EXPECT_EQ(u, u"a\u00e9\u20ac\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u), s);
    // The literal is split because 'a' is a hex digit and would be taken into the escape. The
    // stray byte and the cut-off sequence give one replacement character each.
    EXPECT_EQ(Utf8ToUtf16("\xFF" "a\xC3"), u"\uFFFDa\uFFFD");
    // The three bytes would decode to U+D800, so each is replaced on its own.
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    // The lengths are given explicitly, since the zero inside would otherwise end the text after
    // "a".
    EXPECT_EQ(Utf8ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(TextTest, LeftUtf16CountsUnitsAndNeverSplitsAPair) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(LeftUtf16("abcdef", 3), "abc");
    EXPECT_EQ(LeftUtf16("ab", 48), "ab");
    // The 'a' takes one unit and the emoji two, so a limit of 2 falls inside the pair and the
    // whole emoji is dropped; a limit of 3 just holds it.
    EXPECT_EQ(LeftUtf16("a" + emoji + "b", 2), "a");
    EXPECT_EQ(LeftUtf16("a" + emoji + "b", 3), "a" + emoji);
    EXPECT_EQ(Utf16Length("a" + emoji + "\xC3\xA9"), 4u);
}

TEST(TextTest, IntToStrAndAsciiCase) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    // The magnitude of this value does not fit in a signed 64-bit integer, so negating it before
    // printing would overflow.
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    // Equal texts are decided in line, the rest by folding case: both sides of that.
    const std::tuple<std::string_view, std::string_view, bool> same[] = {
        {"HttP", "hTTp", true}, {"http", "http", true}, {"", "", true}, {"http", "https", false},
        {"https", "http", false}, {"true", "truf", false}, {"TRUE", "truf", false}, {"@", "`", false},
        {"[", "{", false}, {"\xC3\xA9", "\xC3\x89", false}, {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
        {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false}};
    // "@" and "`", "[" and "{", and the last bytes of the two accented letters differ by 0x20 just
    // as letter cases do, but are not ASCII letters and must stay different.
    for (const auto& [a, b, equal] : same) EXPECT_EQ(SameTextAscii(a, b), equal) << a << " / " << b;
    EXPECT_EQ(AsciiUpper("a\xC3\xA9z"), "A\xC3\xA9Z");
}

TEST(RandomTest, StaysInRangeAndGivesZeroForEmptyRanges) {
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    EXPECT_EQ(Random(1), 0);
    std::set<std::int32_t> seen;
    // With five equally likely values, 2000 draws miss one with a chance too small to matter, so
    // the size check below does not fail by luck.
    for (int i = 0; i < 2000; ++i) {
        const std::int32_t r = Random(5);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 5);
        seen.insert(r);
    }
    // Together with the range checks this means that exactly 0 to 4 occurred, both ends included.
    EXPECT_EQ(seen.size(), 5u);
}
