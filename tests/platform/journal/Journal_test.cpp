// The system's journal: entries through the test seam, and off Windows the very datagrams syslog's
// socket receives (a socket of the test's own standing in for /dev/log).

#include "platform/journal/Journal.h"

#include "tests/support/JournalSocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

using ::testing::MatchesRegex;

TEST(JournalTest, EntriesGoToTheInstalledWriterWhileItLives) {
    std::vector<std::tuple<std::string, JournalLevel, std::string>> seen;
    {
        const ScopedJournalWriter writer([&](const std::string& source, JournalLevel level, const std::string& text) {
            seen.emplace_back(source, level, text);
        });
        WriteJournal("ormel-door-opener", JournalLevel::Warning, "one");
        WriteJournal("doorctl", JournalLevel::Notice, "two");
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_tuple(std::string("ormel-door-opener"), JournalLevel::Warning, std::string("one")));
    EXPECT_EQ(seen[1], std::make_tuple(std::string("doorctl"), JournalLevel::Notice, std::string("two")));
}

TEST(JournalTest, AWriterThatFailsIsNoFailureOfTheCaller) {
    const ScopedJournalWriter writer([](const std::string&, JournalLevel, const std::string&) {
        throw std::runtime_error("journal full");
    });
    EXPECT_NO_THROW(WriteJournal("ormel-door-opener", JournalLevel::Notice, "lost"));
}

#ifndef _WIN32
// syslog's format on the socket: "<PRI>Mmm dd hh:mm:ss SOURCE[PID]: TEXT", the security and
// authorisation facility (4) with the notice (5) or warning (4) severity.
TEST(JournalTest, AnEntryIsOneSyslogDatagramOnTheLogSocket) {
    TJournalSocket socket;
    WriteJournal("ormel-door-opener", JournalLevel::Notice, "door press: door=1 outcome=delivered");
    WriteJournal("ormel-door-opener", JournalLevel::Warning, "door press: door=2 outcome=failed");
    const std::string pid = std::to_string(getpid());
    const auto first = socket.Receive();
    ASSERT_TRUE(first);
    EXPECT_THAT(*first, MatchesRegex("<37>[A-Z][a-z][a-z] [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] ormel-door-opener\\[" +
                                     pid + "\\]: door press: door=1 outcome=delivered"));
    const auto second = socket.Receive();
    ASSERT_TRUE(second);
    EXPECT_THAT(*second, MatchesRegex("<36>.* ormel-door-opener\\[" + pid + "\\]: door press: door=2 outcome=failed"));
    EXPECT_FALSE(socket.Receive(0)) << "one datagram per entry";
}

TEST(JournalTest, NoLogSocketLosesTheEntryAndNothingElse) {
    TempDir dir;
    const ScopedJournalSocketPath nowhere((dir.Path() / "no-such-socket").string());
    EXPECT_NO_THROW(WriteJournal("ormel-door-opener", JournalLevel::Notice, "lost"));
    const ScopedJournalSocketPath tooLong(std::string(200, 'x'));
    EXPECT_NO_THROW(WriteJournal("ormel-door-opener", JournalLevel::Notice, "lost"));
}

TEST(JournalTest, TheLoginNameIsThisProcesssUser) {
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(LoginName(), user->pw_name);
}
#else
TEST(JournalTest, TheEventLogTakesAnEntryAndTheLoginNameIsKnown) {
    EXPECT_NO_THROW(WriteJournal("ormel-door-opener", JournalLevel::Notice, "door press: test entry"));
    EXPECT_FALSE(LoginName().empty());
}
#endif
