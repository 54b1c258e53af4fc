// Finding the doors of an earlier read in the list as another program left it.

#include "door_opener/core/DoorListChange.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

DoorRecord Door(const std::string& name, std::int32_t time = 10) { return {"10.0.0." + name, name, 0, time}; }

std::vector<DoorRecord> Doors(const std::string& names) {
    std::vector<DoorRecord> doors;
    for (const char c : names) doors.push_back(Door(std::string(1, c)));
    return doors;
}

struct MatchCase {
    const char* label;
    std::string before;
    std::string now;
    std::vector<std::int64_t> expected;
};

class MatchDoorsTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchDoorsTest, FindsEachDoorWhereItStandsNow) {
    EXPECT_EQ(MatchDoors(Doors(GetParam().before), Doors(GetParam().now), SameDoorValues), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchDoorsTest,
    ::testing::Values(
        MatchCase{"unchanged", "abcde", "abcde", {0, 1, 2, 3, 4}},
        MatchCase{"inserted_after_the_first", "abcde", "aNbcde", {0, 2, 3, 4, 5}},
        MatchCase{"inserted_at_the_end", "abc", "abcN", {0, 1, 2}},
        MatchCase{"deleted_in_the_middle", "abcde", "abde", {0, 1, -1, 2, 3}},
        MatchCase{"deleted_the_first", "abc", "bc", {-1, 0, 1}},
        MatchCase{"edited_in_place", "abcde", "abXde", {0, 1, -1, 3, 4}},
        MatchCase{"two_inserted_apart", "abcd", "aXbcYd", {0, 2, 3, 5}},
        MatchCase{"moved_to_the_end", "abcd", "bcda", {-1, 0, 1, 2}},
        MatchCase{"all_new", "abc", "xyz", {-1, -1, -1}},
        MatchCase{"emptied", "abc", "", {-1, -1, -1}},
        MatchCase{"from_nothing", "", "abc", {}},
        MatchCase{"equal_doors_keep_their_order", "aab", "Naab", {1, 2, 3}}),
    [](const auto& test) { return std::string(test.param.label); });

// A panel button stands for its door by address and name: a new opening time doesn't lose it.
TEST(MatchDoors, AButtonsDoorIsFoundByItsAddressAndName) {
    const std::vector<DoorRecord> before = {Door("a"), Door("b")};
    const std::vector<DoorRecord> now = {Door("N"), Door("a", 30), Door("b")};
    EXPECT_EQ(MatchDoors(before, now, SameDoorAddressAndName), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(MatchDoors(before, now, SameDoorValues), (std::vector<std::int64_t>{-1, 2}));
}

// Thousands of doors with one inserted near the top: the common tail is matched without the
// table, and a middle too large to compare counts as not found rather than taking seconds.
TEST(MatchDoors, LongListsStayCheap) {
    std::vector<DoorRecord> before;
    for (int i = 0; i < 20000; ++i) before.push_back(Door(std::to_string(i)));
    std::vector<DoorRecord> now = before;
    now.insert(now.begin() + 1, Door("new"));
    const std::vector<std::int64_t> where = MatchDoors(before, now, SameDoorValues);
    ASSERT_EQ(where.size(), before.size());
    EXPECT_EQ(where[0], 0);
    for (std::size_t i = 1; i < where.size(); ++i) ASSERT_EQ(where[i], static_cast<std::int64_t>(i + 1)) << i;

    std::vector<DoorRecord> rewritten;
    for (int i = 0; i < 20000; ++i) rewritten.push_back(Door("x" + std::to_string(i)));
    const std::vector<std::int64_t> none = MatchDoors(before, rewritten, SameDoorValues);
    EXPECT_EQ(std::count(none.begin(), none.end(), -1), 20000);
}

}  // namespace
