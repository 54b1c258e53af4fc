#pragma once
// Date-time value of the records: a calendar date and a time of day with milliseconds, with no
// zone of its own (the caller knows whether it holds UTC or local wall-clock time). Its zero,
// the default value, is 1899-12-30 00:00:00.000: a real date, not "no date".
//
// Range: years 1 to 9999 (proleptic Gregorian calendar). Construction outside the range or with
// fields out of range raises Exception; arithmetic leaving the range raises too.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

class TDateTime {
public:
    TDateTime() = default;

    // Raises Exception for an impossible date or time (month 13, 30 February, hour 24, ...).
    static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0, int millisecond = 0);
    // Milliseconds since the zero date-time (negative before it).
    static TDateTime FromMilliseconds(std::int64_t millisecondsSinceZero);
    // Milliseconds since 1970-01-01 00:00:00.000 of the same clock.
    static TDateTime FromUnixMilliseconds(std::int64_t unixMilliseconds);

    std::int64_t Milliseconds() const { return FMilliseconds; }
    std::int64_t UnixMilliseconds() const;

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;
    void Decode(int& year, int& month, int& day, int& hour, int& minute, int& second,
                int& millisecond) const;

    TDateTime AddMilliseconds(std::int64_t milliseconds) const;
    TDateTime AddMinutes(std::int64_t minutes) const;

    // The current time, as UTC and as the computer's local wall-clock time.
    static TDateTime NowUTC();
    static TDateTime NowLocal();

    // Explicit zone conversions with the operating system's zone rules. `ToLocal` treats the
    // value as UTC; `ToUTC` treats it as local wall-clock time (a time that does not exist or
    // exists twice at a clock change is resolved as the C library's mktime resolves it).
    TDateTime ToLocal() const;
    TDateTime ToUTC() const;
    // Offset of local time from UTC, in minutes, at this value taken as a UTC instant.
    int LocalOffsetMinutes() const;

    friend auto operator<=>(const TDateTime&, const TDateTime&) = default;

private:
    explicit TDateTime(std::int64_t ms) : FMilliseconds(ms) {}
    std::int64_t FMilliseconds = 0;
};

// Reads ISO 8601 in its extended form and converts it to UTC:
//   yyyy-mm-dd, optionally followed by "T" and hh:nn, hh:nn:ss or hh:nn:ss.f... (any number of
//   fraction digits, cut to milliseconds), optionally followed by "Z" or an offset +hh:nn,
//   +hhnn or +hh (or with "-").
// A text without a zone is taken as UTC already: server texts always carry one, and this way the
// result never depends on the zone of the computer. Anything else raises Exception
// ("'<text>' is not a valid ISO 8601 date-time").
TDateTime ISO8601ToDate(std::string_view text);
bool TryISO8601ToDate(std::string_view text, TDateTime& value);

// yyyy-mm-ddThh:nn:ss.zzzZ from the fields as held; no zone conversion is made.
std::string DateToISO8601(const TDateTime& value);
// The same fields, followed by the offset written as +hh:nn or -hh:nn in place of "Z", or "Z"
// when the offset is 0. The value is written as held (it is expected to be that zone's time).
std::string DateToISO8601(const TDateTime& value, int offsetMinutes);
