// The rules a TMarcatge carries: the device's wall-clock time, and the comparisons a poller uses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "bs2_api/TMarcatge.h"
#include "platform/base/Exception.h"
#include "tests/fixtures/bs2_server/Environment.h"
#include "tests/support/MessageOf.h"

namespace {

// The computer's zone fixed at Madrid's rules (CET, CEST from the last Sunday of March to the
// last of October) for the fallback to local time; restored afterwards.
class MadridZone : public ::testing::Test {
protected:
    // On Windows the skip happens during set-up, so the bodies of the tests built on this fixture
    // do not run there.
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the local zone comes from the system's settings here, not from TZ";
#else
        // Copied into a string of its own, because the pointer from getenv may no longer be valid
        // once the variable is changed below.
        if (const char* tz = std::getenv("TZ")) FSaved = tz;
        // The sign in a TZ rule runs opposite to an ISO offset: CET-1 means one hour ahead of UTC.
        SetEnvironmentValue("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        // Makes the C library read the changed variable; without it conversions to local time
        // could go on using the earlier zone.
        tzset();
#endif
    }
    void TearDown() override {
#ifndef _WIN32
        if (FSaved) {
            SetEnvironmentValue("TZ", *FSaved);
        } else {
            // A variable that was not set before is removed and not set to empty text, since an
            // empty TZ is not the same as a missing one.
            unsetenv("TZ");
        }
        tzset();
#endif
    }

private:
    // Empty when TZ was not set before the test, which is what TearDown uses to choose between
    // restoring and removing it.
    std::optional<std::string> FSaved;
};

using DeviceTime = MadridZone;

// The parsed document lives only as long as this call, so the result is handed back as a string of
// its own.
std::string ZoneOf(const std::string& event) {
    const TJSONDocument document = TJSONDocument::Parse(event);
    return TMarcatge::GetDatetimeZone(document.Root());
}

// Hour, half, negative and dst are pasted in as raw JSON, so the caller picks the type: 1 gives a
// number and "\"1\"" gives a string. Only the datetime and the device name are quoted here.
std::string EventWith(const std::string& datetime, const std::string& hour, const std::string& half,
                      const std::string& negative, const std::string& dst, const std::string& device = "Main") {
    return R"({"datetime": ")" + datetime + R"(", "timezone": {"half": )" + half + R"(, "hour": )" + hour +
           R"(, "negative": )" + negative + R"(}, "is_dst": )" + dst + R"(, "device_id": {"id": "1", "name": ")" +
           device + R"("}})";
}

// The offset is the hour plus 30 minutes if half is 1, negated if negative is 1, and then the
// daylight hour is added. The shifted time is written with a Z though it is the device's wall
// clock. Incomplete or unreadable zone data, an offset beyond 14 hours either way or the [OLD]
// mark gives the computer's local time with its real offset instead.
TEST_F(DeviceTime, ZoneRulesAndTheFallbackToLocalTime) {
    const std::string july = "2024-07-01T10:00:00.00Z";
    const std::string local = "2024-07-01T12:00:00.000+02:00";  // Madrid in summer
    struct Case {
        const char* name;
        std::string event;
        std::string zone;
    };
    // Traced from 10:00 UTC: hour 5 with half 1 gives 15:30, and negative hour 1 with daylight
    // saving gives -1 + 1 = 0, so 10:00. Hour 13 plus daylight saving is exactly 14 and still
    // counts, while 14 and a half falls back. The 32-bit maxima must fall back too and not wrap
    // round into a valid offset. A datetime of 12:00+02:00 is first taken to 10:00 UTC, then moved
    // one hour to 11:00.
    const Case cases[] = {
        {"one hour plus daylight saving", EventWith(july, "1", "0", "\"0\"", "1"), "2024-07-01T12:00:00.000Z"},
        {"negative: minus the hour, then plus DST", EventWith(july, "1", "0", "\"1\"", "1"), "2024-07-01T10:00:00.000Z"},
        {"half an hour (India)", EventWith(july, "\"5\"", "\"1\"", "0", "0"), "2024-07-01T15:30:00.000Z"},
        {"west of UTC across midnight", EventWith("2024-07-01T02:15:30.5Z", "5", "0", "1", "0"),
         "2024-06-30T21:15:30.500Z"},
        {"negative as the number 1 counts too", EventWith(july, "3", "0", "1", "0"), "2024-07-01T07:00:00.000Z"},
        {"negative other than exactly 1 is positive", EventWith(july, "3", "0", "\"true\"", "0"),
         "2024-07-01T13:00:00.000Z"},
        {"+14 h is still a zone", EventWith(july, "13", "0", "0", "1"), "2024-07-02T00:00:00.000Z"},
        {"[OLD] device: the server fixed the time", EventWith(july, "1", "0", "0", "1", "Gate [OLD]"), local},
        {"[old] in other letters is no mark", EventWith(july, "1", "0", "0", "1", "Gate [old]"),
         "2024-07-01T12:00:00.000Z"},
        {"no zone data", R"({"datetime": "2024-07-01T10:00:00Z", "device_id": {"name": "x"}})", local},
        {"no daylight flag", R"({"datetime": "2024-07-01T10:00:00Z", "timezone": {"half": 0, "hour": 1, "negative": 0},)"
                             R"( "device_id": {"name": "x"}})", local},
        {"no device name", R"({"datetime": "2024-07-01T10:00:00Z", "timezone": {"half": 0, "hour": 1, "negative": 0},)"
                           R"( "is_dst": 0})", local},
        {"hour no integer", EventWith(july, "\"one\"", "0", "0", "0"), local},
        {"hour at the 32-bit limit", EventWith(july, "2147483647", "2147483647", "0", "2147483647"), local},
        {"beyond +14 h", EventWith(july, "14", "1", "0", "0"), local},
        {"beyond -14 h", EventWith(july, "15", "0", "1", "0"), local},
        {"winter: Madrid is +01:00", EventWith("2024-01-15T10:00:00Z", "\"x\"", "0", "0", "0"),
         "2024-01-15T11:00:00.000+01:00"},
        {"offset given in the datetime", EventWith("2024-07-01T12:00:00+02:00", "1", "0", "0", "0"),
         "2024-07-01T11:00:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoneOf(c.event), c.zone);
    }
}

TEST_F(DeviceTime, UnreadableDatetimeFailsEvenInTheFallback) {
    // The zone data is complete here, yet month 13 raises an error that quotes the text, and no
    // zone time is returned.
    EXPECT_EQ(MessageOf([] { ZoneOf(EventWith("2024-13-01T00:00:00Z", "1", "0", "0", "0")); }),
              "'2024-13-01T00:00:00Z' is not a valid ISO 8601 date-time");
    // The fallback has no time to convert either, so a missing key is an error and does not yield
    // an empty result.
    EXPECT_EQ(MessageOf([] { ZoneOf(R"({"timezone": {}})"); }), "'event' in the reply holds no 'datetime'");
}

// HintBigger is true only if the event's own hint is strictly greater. Different lengths decide at
// once; equal lengths are compared by the first 16 digits and then by the rest. For
// 12345678901234560001 against ...0002 the first parts are equal, and 0001 against 0002 gives
// false.
TEST(EventHint, ComparesDecimalNumbersOfAnyLength) {
    struct Case {
        const char* hint;
        const char* other;
        bool bigger;
    };
    const Case cases[] = {
        {"100", "99", true},                                        // longer
        {"99", "100", false},
        {"123", "123", false},
        {"124", "123", true},
        {"1234567890123456", "1234567890123455", true},             // 16 digits, one part
        {"12345678901234560001", "12345678901234560002", false},    // decided by the last 4
        {"12345678901234560002", "12345678901234560001", true},
        {"12345678901234570000", "12345678901234569999", true},     // decided by the first 16
        {"12345678901234560001", "12345678901234560001", false},
        {"5", "", true},                                            // lengths differ: no parse
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hint) + " vs " + c.other);
        TMarcatge event;
        event.SetHint(c.hint);
        EXPECT_EQ(event.HintBigger(c.other), c.bigger);
    }
}

// The two texts of each pair have the same length, so the length rule cannot decide and the digits
// have to be parsed. A minus sign is refused as well, and two empty texts fail although "5"
// against an empty text does not.
TEST(EventHint, HintsThatAreNoNumbersFail) {
    const std::pair<const char*, const char*> cases[] = {
        {"12a", "123"},
        {"-12", "123"},
        {"", ""},
        {"1234567890123456x", "12345678901234567"},
        // The rest after 16 digits must fit 64 bits.
        {"123456789012345699999999999999999999", "123456789012345600000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        TMarcatge event;
        event.SetHint(c.first);
        EXPECT_NE(MessageOf([&] { event.HintBigger(c.second); }).find("is not a valid integer value"), std::string::npos);
    }
}

// The result is one of the two texts exactly as given, not a reformatted time. On a tie the
// argument is returned, and if either text cannot be read the event's own is kept, even when its
// own is the bad one.
TEST(EventDatetime, LaterOfTwoTextsUnchanged) {
    struct Case {
        const char* mine;
        const char* other;
        const char* later;
    };
    const Case cases[] = {
        {"2024-07-01T10:00:00Z", "", "2024-07-01T10:00:00Z"},
        {"2024-07-01T10:00:01Z", "2024-07-01T10:00:00.000Z", "2024-07-01T10:00:01Z"},
        {"2024-07-01T09:59:59Z", "2024-07-01T10:00:00.000Z", "2024-07-01T10:00:00.000Z"},
        {"2024-07-01T10:00:00Z", "2024-07-01T12:00:00+02:00", "2024-07-01T12:00:00+02:00"},  // same instant
        {"2024-07-01T10:00:00Z", "soon", "2024-07-01T10:00:00Z"},
        {"garbage", "2024-07-01T10:00:00Z", "garbage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mine) + " vs " + c.other);
        TMarcatge event;
        event.SetDatetime(c.mine);
        EXPECT_EQ(event.DatetimeBigger(c.other), c.later);
    }
}

}  // namespace
