#pragma once
// Text rules shared by every layer. Core text is UTF-8 std::string; rules that count or change
// characters work on UTF-16 code units, as the original platform's strings were, and never split
// a surrogate pair.

#include <cstdint>
#include <string>
#include <string_view>

// Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Removes the characters up to U+0020 (spaces and control characters) at both ends.
std::string Trim(std::string_view text);

// The first `units` UTF-16 code units of `utf8`; when the cut would fall inside a surrogate pair
// the pair is dropped whole. LeftUtf16Bytes: the length in bytes of what LeftUtf16 keeps.
std::string LeftUtf16(std::string_view utf8, std::size_t units);
std::size_t LeftUtf16Bytes(std::string_view utf8, std::size_t units);
std::size_t Utf16Length(std::string_view utf8);

namespace text_detail {
// Up to nine plain digits, which cannot leave the range, read in line; false (value untouched)
// for anything else, which the full readers decide.
inline bool TryShortDecimal(std::string_view text, std::int32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    std::int32_t result = 0;
    for (const char c : text) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
        if (digit > 9) return false;
        result = result * 10 + static_cast<std::int32_t>(digit);
    }
    value = result;
    return true;
}
bool TryStrToIntFull(std::string_view text, std::int32_t& value);
std::int32_t StrToIntFull(std::string_view text);
}  // namespace text_detail

// 32-bit signed decimal: an optional sign and one or more digits, nothing else (no spaces, no hex).
// Out of range is an error. StrToInt raises Exception("'<text>' is not a valid integer value").
inline bool TryStrToInt(std::string_view text, std::int32_t& value) {
    return text_detail::TryShortDecimal(text, value) || text_detail::TryStrToIntFull(text, value);
}
inline std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    return text_detail::TryShortDecimal(text, value) ? value : text_detail::StrToIntFull(text);
}

std::string IntToStr(std::int64_t value);

// ASCII-only case helpers.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
namespace text_detail {
bool SameTextAsciiFolded(std::string_view a, std::string_view b);
}  // namespace text_detail
// Equal texts, the usual case, cost one compare in line.
inline bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a == b || text_detail::SameTextAsciiFolded(a, b));
}

// JSON string escaping for text placed between double quotes: '"', '\\' and the control
// characters U+0000-U+001F are escaped ("\\n", "\\u0001", ...); everything else, non-ASCII
// included, is kept as it is. The result has no surrounding quotes.
std::string JSONEscape(std::string_view text);
// The same, appended to `out` (which grows only when its capacity is short of the result).
void AppendJSONEscaped(std::string& out, std::string_view text);
