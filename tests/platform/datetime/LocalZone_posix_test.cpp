// The local-zone conversions under a zone set through TZ (POSIX rules string).

#include "platform/datetime/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Runs with a fixed zone (Central European, with summer time), whatever the machine's.
class LocalZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string, because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* tz = std::getenv("TZ")) FSaved = tz;
        // POSIX counts offsets westwards, so CET-1 is one hour ahead of UTC. M3.5.0 is the last
        // Sunday of March, and M10.5.0/3 the last Sunday of October at 03:00.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (FSaved) {
            setenv("TZ", FSaved->c_str(), 1);
        } else {
            // A TZ that was unset is removed again, since an empty one does not mean the same.
            unsetenv("TZ");
        }
        tzset();
    }
    std::optional<std::string> FSaved;
};

TEST_F(LocalZoneTest, ConvertsWithTheZonesRules) {
    struct Case {
        const char* utc;
        const char* local;
        int offset;
    };
    const Case cases[] = {
        {"2024-01-15T12:00:00.250Z", "2024-01-15T13:00:00.250Z", 60},   // winter
        {"2024-07-01T12:00:00.000Z", "2024-07-01T14:00:00.000Z", 120},  // summer
        {"2024-12-31T23:30:00.000Z", "2025-01-01T00:30:00.000Z", 60},   // across a year
    };
    for (const Case& c : cases) {
        const TDateTime utc = ISO8601ToDate(c.utc);
        EXPECT_EQ(DateToISO8601(utc.ToLocal()), c.local) << c.utc;
        EXPECT_EQ(utc.LocalOffsetMinutes(), c.offset) << c.utc;
        // The way back is exact because no case falls in the autumn hour that occurs twice.
        EXPECT_EQ(utc.ToLocal().ToUTC(), utc) << c.utc;
    }
}

TEST_F(LocalZoneTest, NowAgreesBetweenZones) {
    const TDateTime utc = TDateTime::NowUTC();
    const TDateTime local = TDateTime::NowLocal();
    const std::int64_t difference = local.Milliseconds() - utc.Milliseconds();
    const std::int64_t offset = utc.LocalOffsetMinutes() * 60'000LL;
    // The clock is read twice, so the difference may miss the offset slightly; five seconds allow
    // for a slow machine.
    EXPECT_LT(std::llabs(difference - offset), 5'000);
}

}  // namespace
