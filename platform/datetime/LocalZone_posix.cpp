/*
 * Converts between UTC seconds and local time through the C library's localtime_r and mktime.
 */
#include "platform/datetime/LocalZone.h"

#include <ctime>

#include "platform/base/Exception.h"

int LocalOffsetSecondsAtUTC(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) throw Exception("Cannot convert the time to local time");
    // Positive east of UTC: 7200 at UTC+2.
    return static_cast<int>(local.tm_gmtoff);
}

std::int64_t LocalFieldsToUTCSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime decide whether summer time applies; 0 would declare standard
    // time.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    // -1 is also a real instant, 1969-12-31 23:59:59 UTC, which local clocks show in 1969 or 1970.
    if (t == static_cast<std::time_t>(-1) && !(year == 1969 || year == 1970)) {
        throw Exception("Cannot convert the local time to UTC");
    }
    return static_cast<std::int64_t>(t);
}
