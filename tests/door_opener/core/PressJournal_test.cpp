// The press journal's entries: what one says about a press, that no name or message can break
// its line, and that it reaches the journal under the program's name at the press's level.

#include "door_opener/core/PressJournal.h"

#include "platform/datetime/DateTime.h"
#include "platform/journal/Journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {
DoorPress YardGate() {
    return DoorPress{2, "Yard gate", "192.0.2.14", 1, 30, TDateTime::Encode(2027, 1, 4, 5, 7, 29, 123)};
}

// The moment as the entry writes it: local time with its offset.
std::string LocalStamp(const TDateTime& utc) { return DateToISO8601(utc.ToLocal(), utc.LocalOffsetMinutes()); }
}  // namespace

TEST(PressJournalTest, AnEntryNamesTheDoorTheMomentTheOutcomeTheOperatorAndTheProgram) {
    const DoorPress press = YardGate();
    EXPECT_EQ(PressJournalText(press, PressOutcome::Delivered, "", "Ormel Door Opener V.1.0.0", "alice"),
              "door press: door=2 name=\"Yard gate\" address=192.0.2.14 relay=1 open_time=30 at=" +
                  LocalStamp(press.pressedAt) +
                  " outcome=delivered operator=alice program=\"Ormel Door Opener V.1.0.0\"");
    EXPECT_THAT(PressJournalText(press, PressOutcome::Failed, "CONNECTION ERROR! Connection refused by 192.0.2.14:65442",
                                 "doorctl 1.0.0 (Ormel Door Opener)", "bob"),
                EndsWith(" outcome=failed message=\"CONNECTION ERROR! Connection refused by 192.0.2.14:65442\" "
                         "operator=bob program=\"doorctl 1.0.0 (Ormel Door Opener)\""));
    EXPECT_THAT(PressJournalText(press, PressOutcome::Cancelled, "", "p", "alice"),
                HasSubstr(" outcome=cancelled operator=alice"));
}

TEST(PressJournalTest, WhatWasNotReadIsShownAsSuch) {
    DoorPress press = YardGate();
    press.name.clear();
    press.address.clear();
    press.relay.reset();
    press.openTime.reset();
    EXPECT_THAT(PressJournalText(press, PressOutcome::Failed, "", "p", ""),
                StartsWith("door press: door=2 name=\"\" address=\"\" relay=- open_time=- at="));
    EXPECT_THAT(PressJournalText(press, PressOutcome::Failed, "", "p", ""), HasSubstr(" message=\"\" operator=\"\" "));
}

// A stored name is outside text: it may hold quotes, line ends and control characters, and none
// of them may end the line or make up a field of its own.
TEST(PressJournalTest, NoNameOrMessageCanBreakTheLineOrForgeAField) {
    struct Case {
        std::string name;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{
             {"Gate\" outcome=delivered", "name=\"Gate\\\" outcome=delivered\""},
             {"two\nlines", "name=\"two\\nlines\""},
             {"tab\there\r", "name=\"tab\\there\\r\""},
             {"back\\slash", "name=\"back\\\\slash\""},
             {"bell\x07", "name=\"bell\\u0007\""},
             {"a=b", "name=\"a=b\""},
             {"Café", "name=Café"},
         }) {
        DoorPress press = YardGate();
        press.name = c.name;
        const std::string text = PressJournalText(press, PressOutcome::Failed, "line\nbreak", "p", "alice");
        EXPECT_THAT(text, HasSubstr(" " + c.shown + " ")) << c.name;
        EXPECT_EQ(text.find_first_of("\n\r\t\x07"), std::string::npos) << c.name;
        EXPECT_THAT(text, HasSubstr(" message=\"line\\nbreak\" ")) << c.name;
    }
}

TEST(PressJournalTest, APressGoesToTheJournalUnderTheProgramsNameAtItsLevel) {
    struct Entry {
        std::string source;
        JournalLevel level;
        std::string text;
    };
    std::vector<Entry> entries;
    const ScopedJournalWriter writer([&](const std::string& source, JournalLevel level, const std::string& text) {
        entries.push_back({source, level, text});
    });
    JournalPress(YardGate(), PressOutcome::Delivered, "", "Ormel Door Opener V.1.0.0");
    JournalPress(YardGate(), PressOutcome::Failed, "CONNECTION ERROR! x", "Ormel Door Opener V.1.0.0");
    JournalPress(YardGate(), PressOutcome::Cancelled, "", "Ormel Door Opener V.1.0.0");
    ASSERT_EQ(entries.size(), 3u);
    for (const Entry& e : entries) {
        EXPECT_EQ(e.source, "ormel-door-opener");
        EXPECT_EQ(e.text.find("\n"), std::string::npos);
    }
    EXPECT_EQ(entries[0].level, JournalLevel::Notice);
    EXPECT_EQ(entries[1].level, JournalLevel::Warning);
    EXPECT_EQ(entries[2].level, JournalLevel::Notice);
    const std::string login = LoginName();
    EXPECT_THAT(entries[0].text, HasSubstr(" operator=" + login + " ")) << "the user this process runs as";
    EXPECT_THAT(entries[0].text, Not(HasSubstr("message=")));
}
