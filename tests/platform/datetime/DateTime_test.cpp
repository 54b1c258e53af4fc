/*
 * Checks a date-time value held as a signed count of milliseconds from 1899-12-30, and the ISO
 * 8601 text read into it and written from it. Encode turns calendar fields into the count, and
 * Decode and the field getters take it apart again, so values are sent through both and compared.
 * DateToISO8601 also gives the expected results of other tests their readable form, so a change in
 * its output breaks those too. An offset in the text is applied while reading and then dropped:
 * the value itself carries no zone. Bad text makes ISO8601ToDate raise Exception and
 * TryISO8601ToDate return false.
 */
#include "platform/datetime/DateTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>


#include "platform/base/Exception.h"

namespace {

TEST(DateTimeValue, ZeroIsARealDate) {
    const TDateTime zero;
    EXPECT_EQ(zero.Milliseconds(), 0);
    EXPECT_EQ(DateToISO8601(zero), "1899-12-30T00:00:00.000Z");
    EXPECT_EQ(zero, TDateTime::Encode(1899, 12, 30));
    // The count runs straight through zero: one millisecond before the start is -1, not a day
    // number with a separate time of day.
    EXPECT_EQ(TDateTime::Encode(1899, 12, 29, 23, 59, 59, 999).Milliseconds(), -1);
    // UnixMilliseconds moves the origin to 1970, which lies 25,569 days after 1899-12-30, so here
    // Milliseconds() itself would be 2,209,161,600,000.
    EXPECT_EQ(TDateTime::Encode(1970, 1, 1).UnixMilliseconds(), 0);
}

TEST(DateTimeValue, EncodeAndDecodeAgreeAcrossTheRange) {
    struct Case {
        int y, mo, d, h, mi, s, ms;
    };
    // Both ends of the range, leap days of centuries divisible by 400 (1600, 2000), the last day
    // of February 1900, which had no 29th, and the value -1, whose fields must come from the day
    // before zero rather than from rounding towards it.
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0, 0},          {1600, 2, 29, 12, 0, 0, 1},  {1899, 12, 29, 23, 59, 59, 999},
        {1900, 2, 28, 1, 2, 3, 4},      {2000, 2, 29, 23, 59, 59, 999}, {2024, 3, 5, 11, 30, 0, 0},
        {9999, 12, 31, 23, 59, 59, 999},
    };
    for (const Case& c : cases) {
        const TDateTime value = TDateTime::Encode(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        int y, mo, d, h, mi, s, ms;
        value.Decode(y, mo, d, h, mi, s, ms);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(mo, c.mo);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(mi, c.mi);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(ms, c.ms);
        // The single-field getters are held to the same fields as Decode, so the two ways of
        // taking a value apart cannot drift from each other.
        EXPECT_EQ(value.Year(), c.y);
        EXPECT_EQ(value.Month(), c.mo);
        EXPECT_EQ(value.Day(), c.d);
        EXPECT_EQ(value.Hour(), c.h);
        EXPECT_EQ(value.Minute(), c.mi);
        EXPECT_EQ(value.Second(), c.s);
        EXPECT_EQ(value.Millisecond(), c.ms);
        EXPECT_EQ(TDateTime::FromMilliseconds(value.Milliseconds()), value);
    }
}

TEST(DateTimeValue, ImpossibleFieldsAndRangeOverflowRaise) {
    // 2023 is no multiple of 4; 1900 is one, but it is also a multiple of 100 and not of 400, so
    // neither has a February 29.
    EXPECT_THROW(TDateTime::Encode(2023, 2, 29), Exception);
    EXPECT_THROW(TDateTime::Encode(1900, 2, 29), Exception);
    EXPECT_THROW(TDateTime::Encode(2024, 13, 1), Exception);
    EXPECT_THROW(TDateTime::Encode(2024, 4, 31), Exception);
    EXPECT_THROW(TDateTime::Encode(0, 1, 1), Exception);
    EXPECT_THROW(TDateTime::Encode(10000, 1, 1), Exception);
    // Hour 24 is refused even with zero minutes; midnight at the end of a day has to be written as
    // hour 0 of the next.
    EXPECT_THROW(TDateTime::Encode(2024, 1, 1, 24), Exception);
    EXPECT_THROW(TDateTime::Encode(2024, 1, 1, 0, 60), Exception);
    EXPECT_THROW(TDateTime::Encode(2024, 1, 1, 0, 0, 0, 1000), Exception);
    const TDateTime last = TDateTime::Encode(9999, 12, 31, 23, 59, 59, 999);
    EXPECT_THROW(last.AddMilliseconds(1), Exception);
    EXPECT_THROW(TDateTime::Encode(1, 1, 1).AddMinutes(-1), Exception);
    // INT64_MAX minutes times 60,000 does not fit in 64 bits, so the range has to be checked
    // before multiplying: a wrapped product could land on a valid date.
    EXPECT_THROW(last.AddMinutes(INT64_MAX), Exception);
    EXPECT_THROW(last.AddMilliseconds(INT64_MIN), Exception);
    EXPECT_THROW(TDateTime::FromMilliseconds(INT64_MAX), Exception);
    // 23:30 plus 60 minutes carries into the next day, which in 2024 is February 29 and not March
    // 1.
    EXPECT_EQ(DateToISO8601(TDateTime::Encode(2024, 2, 28, 23, 30).AddMinutes(60)), "2024-02-29T00:30:00.000Z");
}

// ----- ISO 8601 ------------------------------------------------------------------------------------

TEST(ISO8601, ReadsIntoUTC) {
    // Text to read on the left, the same instant in UTC on the right. The offset is subtracted:
    // 12:30 at +01:00 and 06:00 at -05:30 are both 11:30 UTC.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-05T11:30:00Z", "2024-03-05T11:30:00.000Z"},
        {"2024-03-05T11:30:00.000Z", "2024-03-05T11:30:00.000Z"},
        {"2024-03-05T11:30:00.5Z", "2024-03-05T11:30:00.500Z"},
        {"2024-03-05T11:30:00.123456789Z", "2024-03-05T11:30:00.123Z"},  // cut, not rounded
        {"2024-03-05T11:30:00.9999Z", "2024-03-05T11:30:00.999Z"},
        {"2024-03-05T12:30:00+01:00", "2024-03-05T11:30:00.000Z"},
        {"2024-03-05T06:00:00-05:30", "2024-03-05T11:30:00.000Z"},
        {"2024-03-05T12:30:00+0100", "2024-03-05T11:30:00.000Z"},
        {"2024-03-05T12:30:00+01", "2024-03-05T11:30:00.000Z"},
        {"2024-01-01T00:30:00+01:00", "2023-12-31T23:30:00.000Z"},  // across a year
        {"2024-02-28T23:00:00-01:00", "2024-02-29T00:00:00.000Z"},  // into a leap day
        {"2024-03-05T11:30Z", "2024-03-05T11:30:00.000Z"},
        {"2024-03-05T11:30:00", "2024-03-05T11:30:00.000Z"},        // no zone: taken as UTC
        {"2024-03-05", "2024-03-05T00:00:00.000Z"},
        {"2024-03-05t11:30:00z", "2024-03-05T11:30:00.000Z"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(DateToISO8601(ISO8601ToDate(in)), out) << in;
    }
}

TEST(ISO8601, RefusesWhatIsNotADateTime) {
    // Besides malformed text this holds well-formed text whose instant is out of range:
    // 0001-01-01T00:00:00 at +00:01 is one minute before year 1, and 9999-12-31T23:59:59 at -00:01
    // passes the end of year 9999. Second 60 is refused too, so leap seconds cannot be read.
    const char* cases[] = {
        "", "yesterday", "2024-3-5", "24-03-05", "2024-02-30", "2023-02-29", "2024-13-01", "0000-01-01",
        "2024-03-05T", "2024-03-05T25:00:00Z", "2024-03-05T11:60:00Z", "2024-03-05T11:30:60Z",
        "2024-03-05T11:30:00.Z", "2024-03-05T11:30:00Zx", "2024-03-05T11:30:00+1", "2024-03-05T11:30:00+24:00",
        "2024-03-05T11:30:00+01:60", "2024-03-05 11:30:00Z", " 2024-03-05T11:30:00Z", "2024-03-05T11:30:00ZZ",
        "0001-01-01T00:00:00+00:01", "9999-12-31T23:59:59-00:01", "2024-03-05T1:30:00Z",
    };
    for (const char* text : cases) {
        TDateTime value;
        EXPECT_FALSE(TryISO8601ToDate(text, value)) << text;
        EXPECT_THROW(ISO8601ToDate(text), Exception) << text;
    }
}

// "yyyy-mm-ddThh:nn:ss[.f...]Z" has a reader of its own; the same instant written in a form only
// the general reader takes ("z", "+00:00") must give the same value, for every day of years
// around the calendar's rules (leap centuries, the range's ends) and every fraction length.
TEST(ISO8601, ServerFormReadsAsEveryOtherFormOfTheSameInstant) {
    // Writes the 19 characters up to the seconds and appends the fraction and zone as given.
    // Adding the std::string makes the result a string of its own, so nothing points into the
    // local buffer after the return.
    const auto text = [](int y, int mo, int d, int h, int mi, int s, const std::string& tail) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
        return buffer + tail;
    };
    // The digits are a decimal fraction, not a count of milliseconds: ".5" is 500 and ".07" is 70.
    // Digits past the third are cut, so ".1239" stays 123.
    const std::pair<const char*, int> fractions[] = {
        {"", 0}, {".0", 0}, {".5", 500}, {".07", 70}, {".00", 0}, {".123", 123}, {".1239", 123}, {".999999999", 999}};
    for (const int year : {1, 4, 100, 1600, 1899, 1900, 1970, 2000, 2001, 2024, 2100, 2400, 9999}) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 31; ++day) {
                TDateTime expected;
                try {
                    // The time is derived from the day so that the fields differ from date to
                    // date: day 31 gives 07:37:43 (31 % 24, 217 % 60, 403 % 60). The same formulas
                    // are repeated below for the text and must stay equal to these.
                    expected = TDateTime::Encode(year, month, day, day % 24, (day * 7) % 60, (day * 13) % 60);
                } catch (const Exception&) {
                    // No such day: every form refuses it.
                    const std::string server = text(year, month, day, 0, 0, 0, "Z");
                    TDateTime value;
                    EXPECT_FALSE(TryISO8601ToDate(server, value)) << server;
                    continue;
                }
                // Goes round the eight fractions by day: day 8 takes the empty one, day 31 takes
                // ".999999999".
                const auto& [fraction, ms] = fractions[static_cast<std::size_t>(day) % std::size(fractions)];
                const int h = day % 24, mi = (day * 7) % 60, s = (day * 13) % 60;
                const std::string server = text(year, month, day, h, mi, s, std::string(fraction) + "Z");
                const TDateTime value = ISO8601ToDate(server);
                // The expected value was encoded without a fraction, so its milliseconds are added
                // here.
                EXPECT_EQ(value, expected.AddMilliseconds(ms)) << server;
                EXPECT_EQ(value, ISO8601ToDate(text(year, month, day, h, mi, s, std::string(fraction) + "z"))) << server;
                EXPECT_EQ(value, ISO8601ToDate(text(year, month, day, h, mi, s, std::string(fraction) + "+00:00")))
                    << server;
            }
        }
    }
    // Near misses of the server form: each is read, or refused, as the general reader decides.
    const std::pair<const char*, const char*> read[] = {
        {"2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999Z"},
        {"9999-12-31T23:59:59.9999Z", "9999-12-31T23:59:59.999Z"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"},
        {"2024-03-05T11:30:00.25", "2024-03-05T11:30:00.250Z"},      // no zone
        {"2024-03-05T11:30:00,25Z", "2024-03-05T11:30:00.250Z"},     // decimal comma
        {"2024-03-05T11:30:00.25+01:00", "2024-03-05T10:30:00.250Z"},
        {"2024-03-05T11:30:00.25-0130", "2024-03-05T13:00:00.250Z"},
        {"2024-03-05T11:30Z", "2024-03-05T11:30:00.000Z"},
    };
    for (const auto& [in, out] : read) EXPECT_EQ(DateToISO8601(ISO8601ToDate(in)), out) << in;
    // Mostly one wrong character or one field out of range per text, covering the digit and
    // separator places. ':' and '/' are the bytes just after '9' and just before '0', and \xB1 is
    // '1' with its top bit set. Literals such as "\xFA" "024" are split because a hex escape would
    // otherwise swallow the digits that follow.
    const char* refused[] = {
        "2024-03-05T11:30:00.Z", "2024-03-05T11:30:00..5Z", "2024-03-05T11:30:00.5.Z", "2024-03-05T11:30:00.5aZ",
        "2024-03-05T11:30:00.a5Z", "2024-03-05T11:30:00xZ", "2024-03-05T11:30:00:0Z", "2024-03-05T11:30:0aZ",
        "2024-03-05T11:3a:00Z", "2024-03-05T1a:30:00Z", "2024-03-0aT11:30:00Z", "2024-0a-05T11:30:00Z",
        "202a-03-05T11:30:00Z", "2024/03-05T11:30:00Z", "2024-03/05T11:30:00Z", "2024-03-05 11:30:00Z",
        "2024-03-05T11-30:00Z", "2024-03-05T11:30-00Z", "2024-03-05T11:30:00ZZ", "2024-03-05T11:30:00Z ",
        "2024-00-05T11:30:00Z", "2024-03-00T11:30:00Z", "2023-02-29T11:30:00Z", "2024-04-31T11:30:00Z",
        "2024-03-05T24:00:00Z", "2024-03-05T23:60:00Z", "2024-03-05T23:59:60Z", "0000-12-31T23:59:59Z",
        "-024-03-05T11:30:00Z", "+024-03-05T11:30:00Z", "2024-03-05T11:30:00.\xB1Z",
        // Bytes next to the digits' range, and ones that carry into the next byte when 6 is added.
        "2024-03-05T1::30:00Z", "2024-03-05T11:/0:00Z", "2:24-03-05T11:30:00Z", "/024-03-05T11:30:00Z",
        "\xFA" "024-03-05T11:30:00Z", "2024-03-0\xFFT11:30:00Z", "2024-\xFF" "3-05T11:30:00Z",
        "2024-03-05T11:3\xFA:00Z", "2024-03-05T11:30:0\xFFZ", "2024\xFF" "03-05T11:30:00Z",
        "2024-03-05T\xFF" "1:30:00Z", "2024-03-05T11\xFF" "30:00Z", "2024-03-05T11:30\xFF" "00Z",
    };
    for (const char* in : refused) {
        TDateTime value;
        EXPECT_FALSE(TryISO8601ToDate(in, value)) << in;
    }
}

// The offset is only a label here: 23:59 stays 23:59 under each one. The sign covers hours and
// minutes together, so -330 is written -05:30, and an offset of 0 is written as Z.
TEST(ISO8601, WritesFieldsAsHeldWithOptionalOffset) {
    const TDateTime value = TDateTime::Encode(2001, 1, 1, 23, 59, 0, 7);
    EXPECT_EQ(DateToISO8601(value), "2001-01-01T23:59:00.007Z");
    EXPECT_EQ(DateToISO8601(value, 0), "2001-01-01T23:59:00.007Z");
    EXPECT_EQ(DateToISO8601(value, 90), "2001-01-01T23:59:00.007+01:30");
    EXPECT_EQ(DateToISO8601(value, -330), "2001-01-01T23:59:00.007-05:30");
    EXPECT_EQ(DateToISO8601(TDateTime::Encode(1, 2, 3, 4, 5, 6, 7)), "0001-02-03T04:05:06.007Z");
}

}  // namespace
