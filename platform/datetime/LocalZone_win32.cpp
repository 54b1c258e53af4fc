#include "platform/datetime/LocalZone.h"

#include <ctime>

#include "platform/base/Exception.h"

int LocalOffsetSecondsAtUTC(std::int64_t unixSeconds) {
    const __time64_t t = unixSeconds;
    std::tm local{};
    std::tm utc{};
    if (_localtime64_s(&local, &t) != 0 || _gmtime64_s(&utc, &t) != 0) {
        throw Exception("Cannot convert the time to local time");
    }
    // The local fields read back as if they were UTC differ from the instant by the offset.
    return static_cast<int>(_mkgmtime64(&local) - t);
}

std::int64_t LocalFieldsToUTCSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const __time64_t t = _mktime64(&local);
    if (t == -1) throw Exception("Cannot convert the local time to UTC");
    return static_cast<std::int64_t>(t);
}
