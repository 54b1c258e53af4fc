// The local zone through the Windows time-zone API (the zone set in Windows, with its yearly
// summer-time rules). The C runtime's own zone code is not used: it reads TZ in a format of its
// own and applies US summer-time dates to any zone given that way.

#include "platform/datetime/LocalZone.h"

#include "platform/base/Exception.h"

#include <windows.h>

namespace {
constexpr std::int64_t kTicksPerSecond = 10'000'000;         // FILETIME counts 100 ns
constexpr std::int64_t kUnixEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
constexpr std::int64_t kLastSeconds = 922'337'203'685 - kUnixEpochSeconds;  // FILETIME's largest value

SYSTEMTIME ToSystemTime(std::int64_t unixSeconds) {
    SYSTEMTIME time{};
    if (unixSeconds < -kUnixEpochSeconds || unixSeconds > kLastSeconds)
        throw Exception("Cannot convert the time to local time");
    ULARGE_INTEGER ticks{};
    ticks.QuadPart = static_cast<ULONGLONG>((unixSeconds + kUnixEpochSeconds) * kTicksPerSecond);
    const FILETIME file{ticks.LowPart, ticks.HighPart};
    if (!FileTimeToSystemTime(&file, &time)) throw Exception("Cannot convert the time to local time");
    return time;
}

bool ToUnixSeconds(const SYSTEMTIME& time, std::int64_t& unixSeconds) {
    FILETIME file{};
    if (!SystemTimeToFileTime(&time, &file)) return false;
    ULARGE_INTEGER ticks{};
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    unixSeconds = static_cast<std::int64_t>(ticks.QuadPart / kTicksPerSecond) - kUnixEpochSeconds;
    return true;
}

// The rules of the zone in effect now for `year` (Windows keeps a zone's rules per year).
TIME_ZONE_INFORMATION RulesOfYear(WORD year, const char* failure) {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    TIME_ZONE_INFORMATION rules{};
    if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
        !GetTimeZoneInformationForYear(year, &zone, &rules))
        throw Exception(failure);
    return rules;
}
}  // namespace

int LocalOffsetSecondsAtUTC(std::int64_t unixSeconds) {
    constexpr const char* failure = "Cannot convert the time to local time";
    const SYSTEMTIME utc = ToSystemTime(unixSeconds);
    const TIME_ZONE_INFORMATION rules = RulesOfYear(utc.wYear, failure);
    SYSTEMTIME local{};
    std::int64_t localSeconds = 0;
    if (!SystemTimeToTzSpecificLocalTime(&rules, &utc, &local) || !ToUnixSeconds(local, localSeconds))
        throw Exception(failure);
    return static_cast<int>(localSeconds - unixSeconds);
}

std::int64_t LocalFieldsToUTCSeconds(int year, int month, int day, int hour, int minute, int second) {
    constexpr const char* failure = "Cannot convert the local time to UTC";
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        throw Exception(failure);
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(year);
    local.wMonth = static_cast<WORD>(month);
    local.wDay = static_cast<WORD>(day);
    local.wHour = static_cast<WORD>(hour);
    local.wMinute = static_cast<WORD>(minute);
    local.wSecond = static_cast<WORD>(second);
    const TIME_ZONE_INFORMATION rules = RulesOfYear(local.wYear, failure);
    SYSTEMTIME utc{};
    std::int64_t unixSeconds = 0;
    if (!TzSpecificLocalTimeToSystemTime(&rules, &local, &utc) || !ToUnixSeconds(utc, unixSeconds))
        throw Exception(failure);
    return unixSeconds;
}
