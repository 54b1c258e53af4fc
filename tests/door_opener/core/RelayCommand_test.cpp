#include "door_opener/core/CharFilter.h"
#include "door_opener/core/RelayCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {
const std::string kHead =
    R"({"msgType": "ins_inout_relay_operate", "msgArg": {"sPosition":"main","ucRelayNum":)";

struct CommandCase {
    std::int32_t relay;
    std::int32_t openTime;
    std::string numbers;  // what stands between the fixed pieces
};

class RelayCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(RelayCommandTest, FixedPiecesAroundDecimalNumbers) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(BuildRelayCommand(c.relay, c.openTime), kHead + c.numbers + "}}");
}

INSTANTIATE_TEST_SUITE_P(
    Values, RelayCommandTest,
    ::testing::Values(CommandCase{1, 10, R"(1,"ucTime_ds":10)"},
                      CommandCase{2, 50, R"(2,"ucTime_ds":50)"},
                      CommandCase{0, 0, R"(0,"ucTime_ds":0)"},
                      // Stored values go out unchanged, whatever they are.
                      CommandCase{-1, -7, R"(-1,"ucTime_ds":-7)"},
                      CommandCase{std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max(),
                                  R"(-2147483648,"ucTime_ds":2147483647)"}));

TEST(RelayCommand, RelayOneTimeTenIsExactlyOneHundredBytesWithNoTerminator) {
    const std::string text = BuildRelayCommand(1, 10);
    EXPECT_EQ(text.size(), 100u);
    EXPECT_EQ(text.back(), '}');
}

struct FilterCase {
    const char* text;
    const char* allowed;
    const char* kept;
};

class CharFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CharFilterTest, KeepsOnlyAllowedCharacters) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(FilterChars(c.text, c.allowed), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharFilterTest,
    ::testing::Values(FilterCase{"-10", "0123456789", "10"},
                      FilterCase{"1a2 b3", "0123456789", "123"},
                      FilterCase{"", "0123456789", ""},
                      FilterCase{"abc", "0123456789", ""},
                      // Non-ASCII characters are dropped whole, never byte by byte.
                      FilterCase{"1\xC3\xA9" "2\xF0\x9F\x98\x80" "3", "0123456789", "123"},
                      FilterCase{"a\xC3\xA9" "b", "\xC3\xA9", "\xC3\xA9"},
                      FilterCase{"x\xF0\x9F\x98\x80y", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                      // No filter: the text as it is.
                      FilterCase{"-1 a", "", "-1 a"}));
}  // namespace
