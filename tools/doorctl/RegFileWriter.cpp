/*
 * Renders key blocks as registry text: the header, then each key in brackets with its value lines
 * and an empty line. AppendValue uses quoted text or dword: when the data fits that form exactly
 * and a hex list otherwise. The text is built in UTF-16 and turned into little-endian bytes behind
 * a byte order mark at the end. The model's remove flags and line numbers are not consulted.
 */
#include "tools/doorctl/RegFileWriter.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "tools/doorctl/RegKeyName.h"

#include <cstdint>

namespace {

// regedit breaks a hex list after the byte whose comma reaches this column, so that no line,
// its trailing "\" included, is wider than 80 columns.
constexpr std::size_t kHexWrapColumn = 77;

const std::u16string kCrLf = u"\r\n";

std::u16string Checked(const std::string& name, const char* what) {
    if (name.find_first_of("\r\n") != std::string::npos)
        throw Exception(std::string("The ") + what + " '" + name +
                        "' holds a line break, which a .reg file can't carry.");
    return Utf8ToUtf16(name);
}

std::u16string Quoted(std::u16string_view text) {
    std::u16string out = u"\"";
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

std::u16string Units(const std::vector<std::uint8_t>& data) {
    std::u16string units;
    // An odd last byte would be dropped, so FitsTextLine checks the size before relying on this.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return units;
}

// A REG_SZ round-trips through a quoted text only when it is whole UTF-16 units ending in its
// one terminating zero, with no line break inside.
bool FitsTextLine(const RegRawValue& v) {
    if (v.data.size() < 2 || v.data.size() % 2 != 0) return false;
    const std::u16string units = Units(v.data);
    if (units.back() != 0) return false;
    // The first zero, CR or LF must be the terminator itself. The length 3 is spelled out because
    // the literal begins with a zero and would otherwise count as empty.
    return units.find_first_of(std::u16string_view(u"\0\r\n", 3)) == units.size() - 1;
}

std::u16string Hex2(std::uint8_t b) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    return {kDigits[b >> 4], kDigits[b & 0xF]};
}

void AppendHexList(std::u16string& out, std::u16string prefix, const std::vector<std::uint8_t>& data) {
    // The prefix counts, so a long value name brings the first break sooner. On a continuation
    // line each byte adds 3 to the indent of 2, so the 25th reaches 77 and the line breaks, 78
    // wide with its backslash.
    std::size_t column = prefix.size();
    out += prefix;
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += Hex2(data[i]);
        column += 2;
        // The last byte gets neither comma nor break, so a list can't end in a dangling
        // continuation.
        if (i + 1 == data.size()) break;
        out += u',';
        ++column;
        if (column >= kHexWrapColumn) {
            out += u"\\" + kCrLf + u"  ";
            column = 2;
        }
    }
    out += kCrLf;
}

std::u16string HexTypePrefix(std::uint32_t type) {
    if (type == REG_BINARY) return u"hex:";
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string digits;
    // The body runs at least once, so type 0 still gives a digit, "hex(0):".
    do {
        digits.insert(digits.begin(), kDigits[type & 0xF]);
        type >>= 4;
    } while (type != 0);
    return u"hex(" + digits + u"):";
}

void AppendValue(std::u16string& out, const RegFileValue& value) {
    std::u16string line = value.name.empty() ? u"@" : Quoted(Checked(value.name, "value name"));
    line += u'=';
    const RegRawValue& v = value.value;
    if (v.type == REG_SZ && FitsTextLine(v)) {
        std::u16string text = Units(v.data);
        // Drops the terminating zero, which the reader adds again.
        text.pop_back();
        out += line + Quoted(text) + kCrLf;
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        out += line + u"dword:";
        // Highest byte first, the reverse of storage: 02 01 00 00 is written as 00000102.
        for (int i = 3; i >= 0; --i) out += Hex2(v.data[static_cast<std::size_t>(i)]);
        out += kCrLf;
    } else {
        // Also takes text and numbers of irregular shape, so a three-byte REG_DWORD is kept byte
        // for byte as hex(4):.
        AppendHexList(out, line + HexTypePrefix(v.type), v.data);
    }
}

}  // namespace

std::string WriteRegFile(const RegFile& file) {
    std::u16string text = u"Windows Registry Editor Version 5.00" + kCrLf + kCrLf;
    for (const RegFileKey& key : file.keys) {
        text += u"[";
        text += Checked(FullRegKeyName(key.path), "key name");
        text += u"]";
        text += kCrLf;
        for (const RegFileValue& value : key.values) AppendValue(text, value);
        text += kCrLf;
    }
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + text.size() * 2);
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}
