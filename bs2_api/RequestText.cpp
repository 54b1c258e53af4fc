/*
 * Makes caller-supplied values fit for a URL or an unquoted place in a body, by percent-encoding
 * them or by requiring an integer.
 */
#include "bs2_api/RequestText.h"

#include <cstdint>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

namespace {

// Works byte by byte, so a two-byte UTF-8 character becomes two escapes. "." is not in the kept
// set; `alsoKept` adds characters to it.
std::string Encode(std::string_view text, std::string_view alsoKept) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~' ||
                                alsoKept.find(ch) != std::string_view::npos;
        if (unreserved) {
            result += ch;
        } else {
            // High four bits first, then the low four: "/" is 0x2F and gives "%2F".
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 0x0F];
        }
    }
    return result;
}

}  // namespace

std::string PercentEncode(std::string_view text) { return Encode(text, {}); }

std::string PercentEncodeQueryValue(std::string_view text) { return Encode(text, ":,/?@!$'()*"); }

std::string DecimalId(std::string_view text, std::string_view what) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value)) {
        throw Exception(std::string(what) + " '" + std::string(text) + "' is not a decimal integer");
    }
    // Prints the parsed number, not the caller's text, so "007" goes out as "7".
    return IntToStr(value);
}
