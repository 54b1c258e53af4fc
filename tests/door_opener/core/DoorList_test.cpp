#include "door_opener/core/DoorList.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "door_opener/core/RelayCommand.h"
#include "platform/base/Exception.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempHive.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class DoorListTest : public ::testing::Test {
protected:
    void SetUp() override { SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", "x"); }
    // GoogleTest builds a new fixture object for each test, so each one starts with its own
    // TempHive; the count of 0 expected before anything is stored relies on that.
    TempHive hive_;
};

TEST_F(DoorListTest, ValueNamesUseTheDecimalIndex) {
    EXPECT_EQ(DoorIpValueName(0), "App_Ormel_IP_0");
    EXPECT_EQ(DoorNameValueName(10), "App_Ormel_NAME_10");
    EXPECT_EQ(DoorRelayValueName(7), "App_Ormel_RELAY_7");
    EXPECT_EQ(DoorOpenTimeValueName(123), "App_Ormel_OPEN_TIME_123");
    EXPECT_EQ(DoorConfirmValueName(4), "App_Ormel_CONFIRM_4");
}

TEST_F(DoorListTest, TheFirstMissingOrEmptyIpEndsTheList) {
    {
        TAPIRegistry reg(registry_folder, true);
        EXPECT_EQ(ReadDoorCount(reg), 0) << "no values stored";
    }
    TAPIRegistry::SetString(registry_folder, DoorIpValueName(0), "10.0.0.1");
    TAPIRegistry::SetString(registry_folder, DoorIpValueName(1), "10.0.0.2");
    TAPIRegistry::SetString(registry_folder, DoorIpValueName(2), "");
    TAPIRegistry::SetString(registry_folder, DoorIpValueName(3), "10.0.0.4");  // ignored after the gap
    {
        TAPIRegistry reg(registry_folder, true);
        EXPECT_EQ(ReadDoorCount(reg), 2);
    }
    // Index 3 still has an IP, so a count of 2 also shows that the reading does not skip over the
    // missing index 2.
    TAPIRegistry::DelValue(registry_folder, DoorIpValueName(2));
    TAPIRegistry reg(registry_folder, true);
    EXPECT_EQ(ReadDoorCount(reg), 2) << "a missing IP ends the list like an empty one";
}

// The door core works on any open key: these cases use the registry directly, no identity and no
// window.
namespace {
struct Door {
    const char* ip;
    const char* name;
    std::optional<std::int32_t> relay;
    std::optional<std::int32_t> openTime;
    bool confirm = false;
};

DoorRecord Record(const Door& d) { return DoorRecord{d.ip, d.name, d.relay, d.openTime, d.confirm}; }

class DoorCoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(reg_.OpenKey("Software\\DoorCoreTest", true)); }

    void Store(const std::vector<Door>& doors) {
        for (std::size_t n = 0; n < doors.size(); ++n) {
            const auto i = static_cast<std::int64_t>(n);
            reg_.WriteString(DoorIpValueName(i), doors[n].ip);
            reg_.WriteString(DoorNameValueName(i), doors[n].name);
            if (doors[n].relay) reg_.WriteInteger(DoorRelayValueName(i), *doors[n].relay);
            if (doors[n].openTime) reg_.WriteInteger(DoorOpenTimeValueName(i), *doors[n].openTime);
            if (doors[n].confirm) reg_.WriteBool(DoorConfirmValueName(i), true);
        }
    }
    // The doors 0..expected-1 hold exactly `expected`, a door that doesn't ask first holds no
    // ask-first value at all (as before the value existed), and no value of the index after them
    // is left behind.
    void ExpectStored(const std::vector<Door>& expected) {
        for (std::size_t n = 0; n < expected.size(); ++n) {
            const auto i = static_cast<std::int64_t>(n);
            EXPECT_EQ(ReadDoor(reg_, i), Record(expected[n])) << "door " << n;
            EXPECT_EQ(reg_.ValueExists(DoorConfirmValueName(i)), expected[n].confirm) << "door " << n;
        }
        const auto end = static_cast<std::int64_t>(expected.size());
        for (const std::string& name : {DoorIpValueName(end), DoorNameValueName(end), DoorRelayValueName(end),
                                        DoorOpenTimeValueName(end), DoorConfirmValueName(end)})
            EXPECT_FALSE(reg_.ValueExists(name)) << name << " left behind";
    }

    // Declared before reg_, so the hive is set up first and destroyed last, and the registry
    // object never outlives it.
    TempHive hive_;
    TRegistry reg_;
};

const Door kA{"10.0.0.1", "A", 0, 11};
const Door kB{"10.0.0.2", "B", 1, 22};
const Door kC{"10.0.0.3", "C", 2, 33};
// Doors that ask before opening.
const Door kAskA{"10.0.0.1", "A", 0, 11, true};
const Door kAskB{"10.0.0.2", "B", 1, 22, true};
const Door kAskC{"10.0.0.3", "C", 2, 33, true};
}  // namespace

TEST_F(DoorCoreTest, ReadDoorListStopsAtTheFirstEmptyIpAndDefaultsNothing) {
    // Index 2 has an empty IP but a name, relay and time, and index 3 is a complete door; neither
    // may be returned, which leaves two.
    Store({kA, {"10.0.0.2", "", std::nullopt, std::nullopt}, {"", "after the end", 1, 1}, kC});
    const DoorListReading reading = ReadDoorList(reg_);
    EXPECT_FALSE(reading.failure);
    ASSERT_EQ(reading.doors.size(), 2u);
    EXPECT_EQ(reading.doors[0], Record(kA));
    EXPECT_EQ(reading.doors[1], (DoorRecord{"10.0.0.2", "", std::nullopt, std::nullopt}))
        << "a missing relay or opening time is left to the reader to default";
}

TEST_F(DoorCoreTest, ReadDoorListOfAnEmptyStoreIsEmpty) {
    const DoorListReading reading = ReadDoorList(reg_);
    EXPECT_TRUE(reading.doors.empty());
    EXPECT_FALSE(reading.failure);
}

// The editor's reading: door 0 is always there, even without an IP, and the list goes on after it.
TEST_F(DoorCoreTest, TheFirstDoorCanBeReadWhateverItsIp) {
    // Index 0 is returned despite its empty IP, index 1 follows, and the empty IP at index 2 ends
    // the list before kC: two doors.
    Store({{"", "no address yet", 2, 5}, kB, {"", "", 0, 0}, kC});
    const DoorListReading editor = ReadDoorList(reg_, FirstDoor::Always);
    EXPECT_FALSE(editor.failure);
    ASSERT_EQ(editor.doors.size(), 2u);
    EXPECT_EQ(editor.doors[0], (DoorRecord{"", "no address yet", 2, 5}));
    EXPECT_EQ(editor.doors[1], Record(kB));
    EXPECT_TRUE(ReadDoorList(reg_).doors.empty()) << "the panel has no door without an IP";

    // With nothing stored at all, FirstDoor::Always still yields one door, with empty texts and no
    // relay or time.
    TempHive empty;
    TRegistry fresh;
    ASSERT_TRUE(fresh.OpenKey("Software\\DoorCoreTest", true));
    const DoorListReading none = ReadDoorList(fresh, FirstDoor::Always);
    ASSERT_EQ(none.doors.size(), 1u);
    EXPECT_EQ(none.doors[0], (DoorRecord{"", "", std::nullopt, std::nullopt}));
}

TEST_F(DoorCoreTest, AnIntegerWhereATextBelongsEndsTheReadingButKeepsTheDoorsBeforeIt) {
    struct Case {
        std::string value;
        std::string failure;
    };
    for (const Case& c : {Case{DoorIpValueName(1), "Invalid data type for 'App_Ormel_IP_1'"},
                          Case{DoorNameValueName(1), "Invalid data type for 'App_Ormel_NAME_1'"}}) {
        // Storing again in each pass turns the integer left by the pass before back into text, so
        // only c.value has the wrong type.
        Store({kA, kB, kC});
        reg_.WriteInteger(c.value, 5);
        const DoorListReading reading = ReadDoorList(reg_);
        ASSERT_EQ(reading.doors.size(), 1u) << c.value;
        EXPECT_EQ(reading.doors[0], Record(kA));
        EXPECT_EQ(reading.failure, c.failure);
    }
}

// The list is read in one pass over the key's values: names compare as the registry compares
// them (any case), and only the decimal index the names are built with counts.
TEST_F(DoorCoreTest, ValueNamesInAnyCaseAreTheDoorsAndOtherNamesAreNot) {
    reg_.WriteString("app_ormel_ip_0", "10.0.0.1");
    reg_.WriteString("APP_ORMEL_NAME_0", "A");
    reg_.WriteInteger("App_Ormel_Relay_0", 2);
    reg_.WriteInteger("app_ormel_open_time_0", 7);
    reg_.WriteBool("App_Ormel_confirm_0", true);
    for (const char* other : {"App_Ormel_IP_01", "App_Ormel_IP_+1", "App_Ormel_IP_1 ", "App_Ormel_IP_1x",
                              "App_Ormel_IP_", "X_App_Ormel_IP_1", "App_Ormel_IP_99999999999999999999"})
        reg_.WriteString(other, "10.0.0.99");
    reg_.WriteString("App_Ormel_NAME_1", "after the end");
    const DoorListReading reading = ReadDoorList(reg_);
    EXPECT_FALSE(reading.failure);
    ASSERT_EQ(reading.doors.size(), 1u) << "none of the other names is door 1's IP";
    EXPECT_EQ(reading.doors[0], (DoorRecord{"10.0.0.1", "A", 2, 7, true}));
    EXPECT_EQ(ReadDoor(reg_, 0), reading.doors[0]);
    EXPECT_EQ(ReadDoorCount(reg_), 1);

    reg_.WriteString(DoorIpValueName(1), "10.0.0.2");
    EXPECT_EQ(ReadDoorCount(reg_), 2);
    EXPECT_EQ(ReadDoorList(reg_).doors.at(1), (DoorRecord{"10.0.0.2", "after the end", std::nullopt, std::nullopt}));
}

// A key with far more doors than one screen: each door is where its index says, whatever order
// the values were written in.
TEST_F(DoorCoreTest, ALongListReadsEveryDoorAtItsIndex) {
    constexpr std::int64_t kDoors = 1500;
    {
        RegistryTransaction fill;
        for (std::int64_t n = kDoors - 1; n >= 0; --n) {  // the last door first
            reg_.WriteInteger(DoorOpenTimeValueName(n), static_cast<std::int32_t>(n));
            reg_.WriteString(DoorNameValueName(n), "door " + std::to_string(n));
            reg_.WriteString(DoorIpValueName(n), "10.0." + std::to_string(n / 250) + "." + std::to_string(n % 250));
        }
        fill.Commit();
    }
    const DoorListReading reading = ReadDoorList(reg_);
    ASSERT_EQ(reading.doors.size(), static_cast<std::size_t>(kDoors));
    for (std::int64_t n : {std::int64_t{0}, std::int64_t{1}, std::int64_t{999}, kDoors - 1}) {
        const DoorRecord& door = reading.doors[static_cast<std::size_t>(n)];
        EXPECT_EQ(door.name, "door " + std::to_string(n));
        EXPECT_EQ(door.openTime, n);
        EXPECT_FALSE(door.relay);
        EXPECT_EQ(door, ReadDoor(reg_, n));
    }
}

// Unlike a bad IP or name, a bad relay or time does not cost the door: it is still returned, with
// that field empty.
TEST_F(DoorCoreTest, ARelayOrTimeOfTheWrongTypeReadsAsMissing) {
    Store({kA});
    reg_.WriteString(DoorRelayValueName(0), "x");
    reg_.WriteString(DoorOpenTimeValueName(0), "y");
    const DoorListReading reading = ReadDoorList(reg_);
    ASSERT_EQ(reading.doors.size(), 1u);
    EXPECT_FALSE(reading.doors[0].relay);
    EXPECT_FALSE(reading.doors[0].openTime);
}

namespace {
enum class Edit { Open, Close };
// `at` is the index to open or close, and the size of `before` is the count passed along. `what`
// becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
struct RenumberCase {
    const char* what;
    std::vector<Door> before;
    Edit edit;
    std::int64_t at;
    std::vector<Door> after;
};

class DoorRenumberTest : public DoorCoreTest, public ::testing::WithParamInterface<RenumberCase> {};
}  // namespace

// In open_middle, C goes from 2 to 3 and B from 1 to 2; index 1 then has its IP and name emptied
// but keeps relay 1 and time 22. ExpectStored also checks that nothing sits at index 4.
TEST_P(DoorRenumberTest, KeepsTheListARunFromZero) {
    const RenumberCase& c = GetParam();
    Store(c.before);
    const auto count = static_cast<std::int64_t>(c.before.size());
    if (c.edit == Edit::Open)
        OpenDoorIndex(reg_, c.at, count);
    else
        CloseDoorIndex(reg_, c.at, count);
    ExpectStored(c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorRenumberTest,
    ::testing::Values(
        // The opened index keeps the relay and time of the door that moved on from it.
        RenumberCase{"open_middle", {kA, kB, kC}, Edit::Open, 1, {kA, {"", "", 1, 22}, kB, kC}},
        RenumberCase{"open_first", {kA, kB}, Edit::Open, 0, {{"", "", 0, 11}, kA, kB}},
        // After the last door nothing moves, and no relay or time is made up.
        RenumberCase{"open_end", {kA, kB}, Edit::Open, 2, {kA, kB, {"", "", std::nullopt, std::nullopt}}},
        RenumberCase{"close_first", {kA, kB, kC}, Edit::Close, 0, {kB, kC}},
        RenumberCase{"close_middle", {kA, kB, kC}, Edit::Close, 1, {kA, kC}},
        RenumberCase{"close_last", {kA, kB, kC}, Edit::Close, 2, {kA, kB}},
        RenumberCase{"close_only", {kA}, Edit::Close, 0, {}},
        // Asking first moves with its door; the opened index doesn't ask, whatever moved on from it.
        RenumberCase{"open_middle_asking", {kA, kAskB, kC}, Edit::Open, 1, {kA, {"", "", 1, 22}, kAskB, kC}},
        RenumberCase{"open_before_asking_last", {kA, kAskB}, Edit::Open, 0, {{"", "", 0, 11}, kA, kAskB}},
        RenumberCase{"open_end_after_asking", {kAskA, kAskB}, Edit::Open, 2,
                     {kAskA, kAskB, {"", "", std::nullopt, std::nullopt}}},
        RenumberCase{"close_before_asking", {kA, kB, kAskC}, Edit::Close, 0, {kB, kAskC}},
        // A door that doesn't ask takes the place of one that did: nothing of it stays behind.
        RenumberCase{"close_asking", {kAskA, kB, kC}, Edit::Close, 0, {kB, kC}},
        RenumberCase{"close_asking_last", {kA, kB, kAskC}, Edit::Close, 2, {kA, kB}},
        RenumberCase{"close_between_asking", {kAskA, kB, kAskC}, Edit::Close, 1, {kAskA, kAskC}}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST_F(DoorCoreTest, AskingFirstIsAnyNonZeroIntegerAndTheChoiceIsStoredOrRemoved) {
    Store({kA});
    EXPECT_FALSE(ReadDoorConfirm(reg_, 0)) << "absent: no";
    struct Case {
        const char* what;
        std::function<void()> store;
        bool confirm;
    };
    const std::string name = DoorConfirmValueName(0);
    for (const Case& c : {Case{"true", [&] { reg_.WriteBool(name, true); }, true},
                          Case{"false", [&] { reg_.WriteBool(name, false); }, false},
                          Case{"any other integer", [&] { reg_.WriteInteger(name, -7); }, true},
                          Case{"a text", [&] { reg_.WriteString(name, "yes"); }, false}}) {
        c.store();
        EXPECT_EQ(ReadDoorConfirm(reg_, 0), c.confirm) << c.what;
        EXPECT_EQ(ReadDoor(reg_, 0).confirm, c.confirm) << c.what;
    }
    StoreDoorConfirm(reg_, 0, true);
    EXPECT_EQ(reg_.ReadIntegerIfStored(name), 1);
    StoreDoorConfirm(reg_, 0, false);
    EXPECT_FALSE(reg_.ValueExists(name)) << "not asking is the value's absence";
    StoreDoorConfirm(reg_, 0, false);  // removing what isn't there is no failure
}

// Doors move starting from the last, so that none is overwritten before it has been copied: door 2
// reaches index 3, then door 1 fails on its missing relay.
TEST_F(DoorCoreTest, AMoveThatCantReadADoorStopsWithTheMovesBeforeItDone) {
    Store({kA, {"10.0.0.2", "B", std::nullopt, 22}, kC});
    try {
        OpenDoorIndex(reg_, 1, 3);
        FAIL() << "door 1 has no relay to move";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Failed to get data for 'App_Ormel_RELAY_1'");
    }
    EXPECT_EQ(ReadDoor(reg_, 3), Record(kC)) << "door 2 had moved on before the failure";
    EXPECT_EQ(ReadDoor(reg_, 1).ip, "10.0.0.2") << "the opened index is not emptied after a failure";
}

TEST_F(DoorCoreTest, ADoorOpeningIsTheStoredAddressAndTheRelayCommand) {
    Store({kA, kB});
    const DoorOpening opening = ReadDoorOpening(reg_, 1);
    EXPECT_EQ(opening.host, "10.0.0.2");
    EXPECT_EQ(opening.command, BuildRelayCommand(1, 22));
}

TEST_F(DoorCoreTest, ADoorOpeningNeedsTheRelayAndTheTime) {
    struct Case {
        Door door;
        const char* failure;
    };
    for (const Case& c : {Case{{"10.0.0.1", "A", std::nullopt, 10}, "Failed to get data for 'App_Ormel_RELAY_0'"},
                          Case{{"10.0.0.1", "A", 1, std::nullopt}, "Failed to get data for 'App_Ormel_OPEN_TIME_0'"}}) {
        // The first case stores a time of 10 at index 0. Store would not remove it, so without
        // these deletions the second case would find that time and not fail.
        reg_.DeleteValue(DoorRelayValueName(0));
        reg_.DeleteValue(DoorOpenTimeValueName(0));
        Store({c.door});
        try {
            ReadDoorOpening(reg_, 0);
            // Not fatal, unlike FAIL, so the other case still runs.
            ADD_FAILURE() << c.failure;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.failure);
        }
    }
}
