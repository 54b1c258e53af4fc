#pragma once
// The operating system's local time zone rules, behind the date-time value's conversions.

#include <cstdint>

// Offset of local time from UTC, in seconds, at the UTC instant `unixSeconds`.
int LocalOffsetSecondsAtUTC(std::int64_t unixSeconds);

// The UTC instant (seconds since 1970) of a local wall-clock time. A time skipped or repeated by
// a clock change is resolved as the operating system resolves it. Raises Exception when the system
// cannot convert it.
std::int64_t LocalFieldsToUTCSeconds(int year, int month, int day, int hour, int minute, int second);
