#include "platform/datetime/DateTime.h"

#include <bit>
#include <chrono>
#include <cstring>

#include "platform/base/Exception.h"
#include "platform/datetime/LocalZone.h"

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Days from 0001-01-01 to the zero date-time 1899-12-30, and from the zero to 1970-01-01.
constexpr std::int64_t kZeroToUnixDays = 25'569;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Whether the fields name a real date-time of years 1 to 9999 (no 30 February, no hour 24).
bool ValidFields(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
           hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
           millisecond >= 0 && millisecond <= 999;
}

// Milliseconds since the zero date-time of fields that are valid (ValidFields).
std::int64_t FieldsToMilliseconds(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kZeroToUnixDays;
    return days * kMsPerDay + ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
}

// Milliseconds since the zero of 0001-01-01 00:00:00.000 and of 9999-12-31 23:59:59.999.
const std::int64_t kMinMs = (DaysFromCivil(1, 1, 1) + kZeroToUnixDays) * kMsPerDay;
const std::int64_t kMaxMs = (DaysFromCivil(9999, 12, 31) + kZeroToUnixDays + 1) * kMsPerDay - 1;

std::int64_t CheckRange(std::int64_t ms) {
    if (ms < kMinMs || ms > kMaxMs) throw Exception("Date-time out of range (years 1 to 9999)");
    return ms;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

TDateTime TDateTime::Encode(int year, int month, int day, int hour, int minute, int second,
                            int millisecond) {
    if (!ValidFields(year, month, day, hour, minute, second, millisecond)) {
        throw Exception("Invalid date-time " + std::to_string(year) + "-" + std::to_string(month) +
                        "-" + std::to_string(day) + " " + std::to_string(hour) + ":" +
                        std::to_string(minute) + ":" + std::to_string(second) + "." +
                        std::to_string(millisecond));
    }
    return TDateTime(FieldsToMilliseconds(year, month, day, hour, minute, second, millisecond));
}

TDateTime TDateTime::FromMilliseconds(std::int64_t millisecondsSinceZero) {
    return TDateTime(CheckRange(millisecondsSinceZero));
}

TDateTime TDateTime::FromUnixMilliseconds(std::int64_t unixMilliseconds) {
    const std::int64_t offset = kZeroToUnixDays * kMsPerDay;
    if (unixMilliseconds > kMaxMs - offset || unixMilliseconds < kMinMs - offset) {
        throw Exception("Date-time out of range (years 1 to 9999)");
    }
    return TDateTime(unixMilliseconds + offset);
}

std::int64_t TDateTime::UnixMilliseconds() const {
    return FMilliseconds - kZeroToUnixDays * kMsPerDay;
}

void TDateTime::Decode(int& year, int& month, int& day, int& hour, int& minute, int& second,
                       int& millisecond) const {
    const std::int64_t days = FloorDiv(FMilliseconds, kMsPerDay);
    std::int64_t rest = FMilliseconds - days * kMsPerDay;
    CivilFromDays(days - kZeroToUnixDays, year, month, day);
    millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    second = static_cast<int>(rest % 60);
    rest /= 60;
    minute = static_cast<int>(rest % 60);
    hour = static_cast<int>(rest / 60);
}

int TDateTime::Year() const { int y, mo, d, h, mi, s, ms; Decode(y, mo, d, h, mi, s, ms); return y; }
int TDateTime::Month() const { int y, mo, d, h, mi, s, ms; Decode(y, mo, d, h, mi, s, ms); return mo; }
int TDateTime::Day() const { int y, mo, d, h, mi, s, ms; Decode(y, mo, d, h, mi, s, ms); return d; }
int TDateTime::Hour() const { return static_cast<int>(FloorDiv(FMilliseconds, 3'600'000) % 24 + 24) % 24; }
int TDateTime::Minute() const { return static_cast<int>((FloorDiv(FMilliseconds, 60'000) % 60 + 60) % 60); }
int TDateTime::Second() const { return static_cast<int>((FloorDiv(FMilliseconds, 1000) % 60 + 60) % 60); }
int TDateTime::Millisecond() const { return static_cast<int>((FMilliseconds % 1000 + 1000) % 1000); }

TDateTime TDateTime::AddMilliseconds(std::int64_t milliseconds) const {
    // Both operands are bounded before adding, so the sum cannot overflow.
    if (milliseconds > kMaxMs - kMinMs || milliseconds < kMinMs - kMaxMs) {
        throw Exception("Date-time out of range (years 1 to 9999)");
    }
    return TDateTime(CheckRange(FMilliseconds + milliseconds));
}

TDateTime TDateTime::AddMinutes(std::int64_t minutes) const {
    const std::int64_t limit = (kMaxMs - kMinMs) / 60'000 + 1;
    if (minutes > limit || minutes < -limit) throw Exception("Date-time out of range (years 1 to 9999)");
    return AddMilliseconds(minutes * 60'000);
}

TDateTime TDateTime::NowUTC() {
    using namespace std::chrono;
    return FromUnixMilliseconds(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

TDateTime TDateTime::NowLocal() { return NowUTC().ToLocal(); }

int TDateTime::LocalOffsetMinutes() const {
    return LocalOffsetSecondsAtUTC(FloorDiv(UnixMilliseconds(), 1000)) / 60;
}

TDateTime TDateTime::ToLocal() const {
    const std::int64_t seconds = FloorDiv(UnixMilliseconds(), 1000);
    return AddMilliseconds(static_cast<std::int64_t>(LocalOffsetSecondsAtUTC(seconds)) * 1000);
}

TDateTime TDateTime::ToUTC() const {
    int y, mo, d, h, mi, s, ms;
    Decode(y, mo, d, h, mi, s, ms);
    const std::int64_t utcSeconds = LocalFieldsToUTCSeconds(y, mo, d, h, mi, s);
    return FromUnixMilliseconds(utcSeconds * 1000 + ms);
}

// ----- ISO 8601 --------------------------------------------------------------------------------

namespace {

class Cursor {
public:
    explicit Cursor(std::string_view text) : FText(text) {}
    bool Done() const { return FPos == FText.size(); }
    char Peek() const { return Done() ? '\0' : FText[FPos]; }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++FPos;
        return true;
    }
    // Exactly `count` decimal digits.
    bool Digits(int count, int& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = Peek();
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
            ++FPos;
        }
        return true;
    }
    bool IsDigit() const { return Peek() >= '0' && Peek() <= '9'; }
    void Skip() { ++FPos; }

private:
    std::string_view FText;
    std::size_t FPos = 0;
};

// Eight bytes of `p` as a number, the first in the lowest byte (one load on common CPUs).
std::uint64_t LoadLittleEndian64(const char* p) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, p, sizeof word);
    } else {
        for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<unsigned char>(p[i]);
    }
    return word;
}

// Checks eight bytes against a pattern: the bytes under `digits` (0xFF each) must be '0' to '9',
// the others equal those of `separators`. Gives the pairs of digits read as numbers: the byte
// at each even digit position i holds 10 * digit(i) + digit(i + 1); or false.
bool ReadDigitPairs(std::uint64_t word, std::uint64_t digits, std::uint64_t separators, std::uint64_t& pairs) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    const std::uint64_t x = word & digits;
    const std::uint64_t high = digits & (kOnes * 0xF0);
    // A digit's high half is 3, also once 6 is added (0x3A and above become 0x40 and above); a
    // byte that carries into the next one fails the first test itself.
    if ((word & ~digits) != separators || (x & high) != (high & (kOnes * 0x30)) ||
        ((x + (digits & (kOnes * 0x06))) & high) != (high & (kOnes * 0x30))) {
        return false;
    }
    const std::uint64_t values = x - (digits & (kOnes * 0x30));
    pairs = values * 10 + (values >> 8);
    return true;
}

// The form servers write, "yyyy-mm-ddThh:nn:ss" with an optional fraction and "Z", read without
// the general cursor. Gives false for any other text, also for one the general reader reads or
// refuses, and for impossible fields (30 February): the general reader decides those.
bool ParseCanonicalUTC(std::string_view text, TDateTime& value) {
    // Shortest: "yyyy-mm-ddThh:nn:ssZ".
    if (text.size() < 20 || text.back() != 'Z' || text[16] != ':') return false;
    std::uint64_t date = 0;  // "yyyy-mm-": pairs at bytes 0, 2 and 5
    std::uint64_t time = 0;  // "ddThh:nn": pairs at bytes 0, 3 and 6
    if (!ReadDigitPairs(LoadLittleEndian64(text.data()), 0x00FFFF00FFFFFFFF, 0x2D00002D00000000, date) ||
        !ReadDigitPairs(LoadLittleEndian64(text.data() + 8), 0xFFFF00FFFF00FFFF, 0x00003A0000540000, time)) {
        return false;
    }
    const auto byte = [](std::uint64_t word, int at) { return static_cast<unsigned>(word >> (8 * at)) & 0xFFu; };
    const unsigned year = byte(date, 0) * 100 + byte(date, 2);
    const unsigned month = byte(date, 5);
    const unsigned day = byte(time, 0);
    const unsigned hour = byte(time, 3);
    const unsigned minute = byte(time, 6);
    // Each digit's value, or a value above 9 for any other byte; `above` collects every one.
    unsigned above = 0;
    const auto digit = [&text, &above](std::size_t at) {
        const unsigned d = static_cast<unsigned char>(text[at]) - unsigned{'0'};
        above |= d > 9 ? 1u : 0u;
        return d;
    };
    const unsigned second = digit(17) * 10 + digit(18);
    unsigned ms = 0;
    if (text.size() > 20) {
        // ".f...Z": one or more digits, those beyond milliseconds cut.
        if (text[19] != '.' || text.size() == 21) return false;
        const std::size_t last = text.size() - 1;  // the "Z"
        ms = digit(20) * 100;
        if (last > 21) ms += digit(21) * 10;
        if (last > 22) ms += digit(22);
        for (std::size_t i = 23; i < last; ++i) (void)digit(i);
    } else if (text[19] != 'Z') {
        return false;
    }
    if (above) return false;
    // Every byte read was a digit: each field is below 10,000 and fits an int.
    const auto field = [](unsigned v) { return static_cast<int>(v); };
    const int y = field(year), mo = field(month), d = field(day), h = field(hour), mi = field(minute),
              s = field(second), f = field(ms);
    if (!ValidFields(y, mo, d, h, mi, s, f)) return false;
    value = TDateTime::FromMilliseconds(FieldsToMilliseconds(y, mo, d, h, mi, s, f));
    return true;
}

// Every form the reader takes; kept out of line so that the server form's path stays short.
[[gnu::noinline]] bool ParseAnyISO8601(std::string_view text, TDateTime& value) {
    Cursor in(text);
    int year, month, day, hour = 0, minute = 0, second = 0, ms = 0;
    if (!in.Digits(4, year) || !in.Take('-') || !in.Digits(2, month) || !in.Take('-') ||
        !in.Digits(2, day)) {
        return false;
    }
    int offsetMinutes = 0;
    if (!in.Done()) {
        if (!in.Take('T') && !in.Take('t')) return false;
        if (!in.Digits(2, hour) || !in.Take(':') || !in.Digits(2, minute)) return false;
        if (in.Take(':')) {
            if (!in.Digits(2, second)) return false;
            if (in.Take('.') || in.Take(',')) {
                if (!in.IsDigit()) return false;
                int scale = 100;
                while (in.IsDigit()) {
                    ms += (in.Peek() - '0') * scale;  // digits beyond milliseconds are cut
                    scale /= 10;
                    in.Skip();
                }
            }
        }
        if (in.Take('Z') || in.Take('z')) {
            // UTC
        } else if (in.Peek() == '+' || in.Peek() == '-') {
            const int sign = in.Peek() == '-' ? -1 : 1;
            in.Skip();
            int oh = 0, om = 0;
            if (!in.Digits(2, oh)) return false;
            if (in.Take(':')) {
                if (!in.Digits(2, om)) return false;
            } else if (in.IsDigit()) {
                if (!in.Digits(2, om)) return false;
            }
            if (oh > 23 || om > 59) return false;
            offsetMinutes = sign * (oh * 60 + om);
        }
        if (!in.Done()) return false;
    }
    if (!ValidFields(year, month, day, hour, minute, second, ms)) return false;
    try {
        value = TDateTime::Encode(year, month, day, hour, minute, second, ms)
                    .AddMinutes(-offsetMinutes);
    } catch (const Exception&) {
        return false;  // the offset moved it out of the range
    }
    return true;
}

void AppendDigits(std::string& out, int value, int width) {
    char buffer[8];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(width));
}

}  // namespace

bool TryISO8601ToDate(std::string_view text, TDateTime& value) {
    return ParseCanonicalUTC(text, value) || ParseAnyISO8601(text, value);
}

TDateTime ISO8601ToDate(std::string_view text) {
    TDateTime value;
    if (!TryISO8601ToDate(text, value)) {
        throw Exception("'" + std::string(text) + "' is not a valid ISO 8601 date-time");
    }
    return value;
}

std::string DateToISO8601(const TDateTime& value) { return DateToISO8601(value, 0); }

std::string DateToISO8601(const TDateTime& value, int offsetMinutes) {
    int y, mo, d, h, mi, s, ms;
    value.Decode(y, mo, d, h, mi, s, ms);
    std::string out;
    out.reserve(29);
    AppendDigits(out, y, 4);
    out += '-';
    AppendDigits(out, mo, 2);
    out += '-';
    AppendDigits(out, d, 2);
    out += 'T';
    AppendDigits(out, h, 2);
    out += ':';
    AppendDigits(out, mi, 2);
    out += ':';
    AppendDigits(out, s, 2);
    out += '.';
    AppendDigits(out, ms, 3);
    if (offsetMinutes == 0) {
        out += 'Z';
    } else {
        out += offsetMinutes < 0 ? '-' : '+';
        const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
        AppendDigits(out, (magnitude / 60) % 100, 2);
        out += ':';
        AppendDigits(out, magnitude % 60, 2);
    }
    return out;
}
