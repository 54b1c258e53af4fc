#include "door_opener/core/DoorIpText.h"

#include "platform/base/Text.h"

#include <cstdio>

std::optional<std::string> DoorIpTextProblem(std::string_view text) {
    const std::u16string units = Utf8ToUtf16(text);
    // Invalid sequences come back as U+FFFD: the text doesn't survive the round trip.
    if (Utf16ToUtf8(units) != text) return "is not valid UTF-8 text";
    for (const char16_t c : units) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            return std::string("holds the control character ") + code;
        }
    }
    if (units.size() > kDoorIpMaxLength)
        return "is longer than " + std::to_string(kDoorIpMaxLength) + " characters";
    return std::nullopt;
}
