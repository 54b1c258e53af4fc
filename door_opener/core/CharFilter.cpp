#include "door_opener/core/CharFilter.h"

#include "platform/base/Text.h"

std::string FilterChars(std::string_view text, std::string_view allowed) {
    if (allowed.empty()) return std::string(text);
    const std::u16string allowed16 = Utf8ToUtf16(allowed);
    const std::u16string text16 = Utf8ToUtf16(text);
    std::u16string kept;
    kept.reserve(text16.size());
    for (std::size_t i = 0; i < text16.size(); ++i) {
        const char16_t c = text16[i];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text16.size();
        if (pair) {
            // A surrogate pair is one character: kept or dropped whole.
            const std::u16string_view ch(text16.data() + i, 2);
            if (allowed16.find(ch) != std::u16string::npos) kept.append(ch);
            ++i;
        } else if (allowed16.find(c) != std::u16string::npos) {
            kept += c;
        }
    }
    return Utf16ToUtf8(kept);
}
