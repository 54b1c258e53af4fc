/*
 * Renders registry values as the lines of a query listing. FormatQueryValue joins the name,
 * RegTypeName's text and FormatRegData's text into one line. FormatRegData picks a rendering by
 * type, and data whose size doesn't fit a numeric type falls through to the plain hex dump at its
 * end. Nothing here reads the store or keeps state.
 */
#include "tools/doorctl/RegQueryFormat.h"

#include "platform/base/Text.h"

#include <array>
#include <cstdio>

namespace {

std::u16string Units(const std::vector<std::uint8_t>& data) {
    std::u16string units;
    // The bound i + 1 < size drops an odd last byte, so five bytes give two units and empty data
    // gives none.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return units;
}

std::string HexBytes(const std::vector<std::uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : data) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

std::string Hex0x(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& data) {
    std::uint64_t v = 0;
    // Goes from the last byte to the first, which leaves data[0] lowest: 10 00 00 00 becomes 0x10.
    // Callers check the size first, as more than eight bytes would shift the top ones out.
    for (std::size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
    return v;
}

}  // namespace

std::string RegTypeName(std::uint32_t type) {
    static constexpr std::array<const char*, 12> kNames{
        "REG_NONE",          "REG_SZ",        "REG_EXPAND_SZ",
        "REG_BINARY",        "REG_DWORD",     "REG_DWORD_BIG_ENDIAN",
        "REG_LINK",          "REG_MULTI_SZ",  "REG_RESOURCE_LIST",
        "REG_FULL_RESOURCE_DESCRIPTOR", "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD"};
    // The type number is the index into kNames: 11 gives "REG_QWORD", while 12 is past the end and
    // prints as "0xC".
    if (type < kNames.size()) return kNames[type];
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(type));
    return buf;
}

std::string FormatRegData(const RegRawValue& value) {
    const std::vector<std::uint8_t>& data = value.data;
    switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        std::u16string text = Units(data);
        // When there is no NUL, find returns npos and substr keeps the whole text.
        return Utf16ToUtf8(text.substr(0, text.find(u'\0')));
    }
    case REG_MULTI_SZ: {
        std::u16string text = Units(data);
        // The list ends at its empty string (two NULs in a row) or with the data.
        while (!text.empty() && text.back() == u'\0') text.pop_back();
        std::string out;
        std::size_t start = 0;
        // With <= an empty list still makes one pass, which adds nothing and breaks. For "a", NUL,
        // "b", NUL, NUL the trailing NULs are gone by now, and two passes give a\0b.
        while (start <= text.size()) {
            const std::size_t end = text.find(u'\0', start);
            if (start > 0) out += "\\0";
            out += Utf16ToUtf8(text.substr(start, end == std::u16string::npos ? end : end - start));
            if (end == std::u16string::npos) break;
            start = end + 1;
        }
        return out;
    }
    case REG_DWORD:
        // Any other size leaves the switch for the hex dump: the three bytes 01 02 03 print as
        // 010203.
        if (data.size() == 4) return Hex0x(LittleEndian(data));
        break;
    case REG_DWORD_BIG_ENDIAN:
        // Here the first byte is the highest, so 00 00 00 10 prints as 0x10.
        if (data.size() == 4)
            return Hex0x((std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                         (std::uint32_t{data[2]} << 8) | data[3]);
        break;
    case REG_QWORD:
        if (data.size() == 8) return Hex0x(LittleEndian(data));
        break;
    default:
        break;
    }
    return HexBytes(data);
}

std::string FormatQueryValue(const std::string& name, const RegRawValue& value) {
    return "    " + (name.empty() ? std::string("(Default)") : name) + "    " + RegTypeName(value.type) +
           "    " + FormatRegData(value) + "\n";
}

std::string FormatQueryKeyHeading(const std::string& fullName) { return "\n" + fullName + "\n"; }
