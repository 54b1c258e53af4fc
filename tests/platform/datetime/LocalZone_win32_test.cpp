// The local-zone conversions through the Windows time-zone API, under the Central European zone
// (Wine takes it from TZ=Europe/Madrid, which CMake sets for this test). Its summer time starts on
// the last Sunday of March and ends on the last Sunday of October, at 01:00 UTC: dates that the
// C runtime's US rules (second Sunday of March, first Sunday of November) get wrong.

#include "platform/datetime/DateTime.h"
#include "platform/datetime/LocalZone.h"

#include "platform/base/Exception.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

class WindowsLocalZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        DYNAMIC_TIME_ZONE_INFORMATION zone{};
        ASSERT_NE(GetDynamicTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
        if (zone.Bias != -60 || zone.DaylightBias != -60 || zone.DaylightDate.wMonth != 3)
            GTEST_SKIP() << "needs the Central European zone set in Windows (under Wine: TZ=Europe/Madrid)";
    }
};

TEST_F(WindowsLocalZoneTest, ConvertsWithTheZonesYearlyRules) {
    struct Case {
        const char* utc;
        const char* local;
        int offset;
        bool repeatedHour = false;  // the local time names two instants; either may come back
    };
    const Case cases[] = {
        {"2024-01-15T12:00:00.250Z", "2024-01-15T13:00:00.250Z", 60},
        {"2024-03-15T12:00:00.000Z", "2024-03-15T13:00:00.000Z", 60},  // US rules: summer already
        {"2024-03-31T00:59:59.000Z", "2024-03-31T01:59:59.000Z", 60},
        {"2024-03-31T01:00:00.000Z", "2024-03-31T03:00:00.000Z", 120},
        {"2024-07-01T12:00:00.000Z", "2024-07-01T14:00:00.000Z", 120},
        {"2024-10-27T00:59:59.000Z", "2024-10-27T02:59:59.000Z", 120},
        {"2024-10-27T01:00:00.000Z", "2024-10-27T02:00:00.000Z", 60, true},
        {"2024-11-01T12:00:00.000Z", "2024-11-01T13:00:00.000Z", 60},  // US rules: still summer
        {"2023-03-26T01:00:00.000Z", "2023-03-26T03:00:00.000Z", 120},  // another year's last Sunday
        {"2024-12-31T23:30:00.000Z", "2025-01-01T00:30:00.000Z", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc);
        const TDateTime utc = ISO8601ToDate(c.utc);
        EXPECT_EQ(DateToISO8601(utc.ToLocal()), c.local);
        EXPECT_EQ(utc.LocalOffsetMinutes(), c.offset);
        if (!c.repeatedHour) {
            EXPECT_EQ(utc.ToLocal().ToUTC(), utc);
        }
    }
}

TEST_F(WindowsLocalZoneTest, NowAgreesBetweenZones) {
    const TDateTime utc = TDateTime::NowUTC();
    const TDateTime local = TDateTime::NowLocal();
    const std::int64_t offset = utc.LocalOffsetMinutes() * 60'000LL;
    EXPECT_LT(std::llabs(local.Milliseconds() - utc.Milliseconds() - offset), 5'000);
}

TEST_F(WindowsLocalZoneTest, TimesOutsideWhatWindowsCanHoldAreRefused) {
    EXPECT_THROW(LocalOffsetSecondsAtUTC(-11'644'473'601), Exception) << "before 1601";
    EXPECT_THROW(LocalFieldsToUTCSeconds(1600, 12, 31, 23, 0, 0), Exception);
    EXPECT_THROW(LocalFieldsToUTCSeconds(2024, 13, 1, 0, 0, 0), Exception);
    EXPECT_EQ(LocalFieldsToUTCSeconds(1970, 1, 1, 1, 0, 0), 0) << "winter time at the epoch";
}

}  // namespace
