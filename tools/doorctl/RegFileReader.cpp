/*
 * Parses the bytes of a registry text file into key blocks with their values. DecodeFile turns the
 * bytes into UTF-16, SplitLines cuts the text into lines, and Parser walks them with one index
 * that a continued hex value may move forward. Value lines attach to the key block read last,
 * which keeps the file's order in the result. The header line sets a flag that decides whether
 * string-typed hex data is converted from 8-bit text. The first malformed line raises an
 * exception, so no partial result is returned.
 */
#include "tools/doorctl/RegFileReader.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "tools/doorctl/RegKeyName.h"

#include <array>
#include <cstdint>
#include <optional>

namespace {

constexpr std::u16string_view kHeader5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeader4 = u"REGEDIT4";

[[noreturn]] void Fail(int line, const std::string& reason) {
    throw Exception("line " + std::to_string(line) + ": " + reason);
}

// Windows-1252 code points for 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte gives exactly one UTF-16 unit, so no input is refused: 0x80 becomes U+20AC and 0xE9
// stays U+00E9.
std::u16string FromCp1252(std::string_view bytes) {
    std::u16string out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

// The 1-based line of the first byte sequence that is not UTF-8, if any.
std::optional<int> FirstInvalidUtf8Line(std::string_view bytes) {
    int line = 1;
    std::size_t start = 0;
    // On the last part `end` is the size, so `start` becomes size + 1 and the loop ends. A `start`
    // equal to the size is still valid for substr and gives an empty part.
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view part = bytes.substr(start, end - start);
        // Text counts as valid when converting it to UTF-16 and back reproduces the same bytes.
        if (Utf16ToUtf8(Utf8ToUtf16(part)) != part) return line;
        ++line;
        start = end + 1;
    }
    return std::nullopt;
}

// Eight-bit text: UTF-8 when it is valid UTF-8, else Windows-1252.
std::u16string From8Bit(std::string_view bytes) {
    // The optional is true when a bad line was found, so it selects the Windows-1252 branch.
    return FirstInvalidUtf8Line(bytes) ? FromCp1252(bytes) : Utf8ToUtf16(bytes);
}

// Works on raw bytes because it runs before an encoding has been chosen. It skips leading blanks
// and empty lines, as ParseHeader does later on the decoded text.
bool StartsWithHeader(std::string_view bytes, std::string_view header) {
    std::size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    return bytes.substr(i).starts_with(header);
}

std::u16string DecodeFile(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        if (bytes.size() % 2 != 0) Fail(1, "the file is UTF-16 but its length is an odd number of bytes.");
        std::u16string text;
        text.reserve(bytes.size() / 2);
        // Starts at 2 to keep the byte order mark out of the text. The low byte comes first, so 41
        // 00 gives U+0041.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }
    if (bytes.starts_with("\xFE\xFF"))
        Fail(1, "UTF-16 big-endian files are not supported; save the file as UTF-16LE or UTF-8.");
    const bool bom = bytes.starts_with("\xEF\xBB\xBF");
    if (bom) bytes.remove_prefix(3);
    // A byte order mark declares the file to be UTF-8, so bad bytes are then an error even under a
    // REGEDIT4 header. Only without the mark does that header open the Windows-1252 fallback.
    if (const auto bad = FirstInvalidUtf8Line(bytes)) {
        // Old regedit wrote REGEDIT4 files in the ANSI code page.
        if (!bom && StartsWithHeader(bytes, "REGEDIT4")) return FromCp1252(bytes);
        Fail(*bad, "the text is not valid UTF-8.");
    }
    return Utf8ToUtf16(bytes);
}

// Returns at least one line even for empty text, which ParseHeader relies on when it indexes
// lines_. LF and CRLF endings are both accepted, and text that ends in a newline yields a last,
// empty line.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(u'\n', start);
        // When no newline is left, `end` is npos and serves as the count, which takes the rest of
        // the text.
        std::u16string line = text.substr(start, end == std::u16string::npos ? end : end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return lines;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimBlanks(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string Utf8(std::u16string_view s) { return Utf16ToUtf8(s); }

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// 1 to `maxDigits` hex digits, nothing else.
std::optional<std::uint32_t> ParseHex(std::u16string_view s, std::size_t maxDigits) {
    // Callers pass 8 at most, so the shift below can't push a digit out of the 32-bit result.
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    std::uint32_t v = 0;
    for (char16_t c : s) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

// Only `s` is folded to lower case, so `prefix` must already be lower case.
bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = s[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Writes each unit low byte first and adds no terminating zero; a caller that needs one must
// include it in `units`.
void AppendLe(std::vector<std::uint8_t>& data, std::u16string_view units) {
    for (char16_t c : units) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

// Good for one use, since Parse moves the result out. While a line is handled index_ points at it,
// so LineNo can be called from any step to place an error.
class Parser {
public:
    explicit Parser(std::vector<std::u16string> lines) : lines_(std::move(lines)) {}

    RegFile Parse() {
        ParseHeader();
        // The position is a member because ParseHexValue advances it over continuation lines. It
        // leaves index_ on the last line it consumed, and the increment here steps past that line.
        for (; index_ < lines_.size(); ++index_) {
            const std::u16string_view line = TrimBlanks(lines_[index_]);
            if (line.empty() || line.front() == u';') continue;
            if (line.front() == u'[')
                ParseKeyLine(line);
            else if (line.front() == u'"' || line.front() == u'@')
                ParseValueLine(line);
            else
                Fail(LineNo(), "expected a [key] line, a \"name\"= or @= value line, or a ; comment.");
        }
        return std::move(file_);
    }

private:
    int LineNo() const { return static_cast<int>(index_) + 1; }

    void ParseHeader() {
        while (index_ < lines_.size() && TrimBlanks(lines_[index_]).empty()) ++index_;
        if (index_ == lines_.size()) index_ = 0;  // nothing but blank lines
        const std::u16string_view first = TrimBlanks(lines_[index_]);
        if (first == kHeader5) {
            regedit4_ = false;
        } else if (first == kHeader4) {
            regedit4_ = true;
        } else {
            Fail(LineNo(), "not a registry file: the first line must be \"Windows Registry Editor "
                           "Version 5.00\" or \"REGEDIT4\".");
        }
        ++index_;
    }

    void ParseKeyLine(std::u16string_view line) {
        if (line.back() != u']') Fail(LineNo(), "a key line must end with ']'.");
        // The line starts with '[' and was just seen to end with ']', so it has at least two
        // characters and the subtraction can't wrap.
        std::u16string_view name = line.substr(1, line.size() - 2);
        RegFileKey key;
        key.line = LineNo();
        if (!name.empty() && name.front() == u'-') {
            key.remove = true;
            name.remove_prefix(1);
        }
        // ParseRegKeyName is given only the name, so its exception is caught and raised again with
        // the line number.
        try {
            key.path = ParseRegKeyName(Utf8(name));
        } catch (const Exception& e) {
            Fail(LineNo(), e.Message());
        }
        // Without this check [-HKEY_CURRENT_USER] would be passed on as a deletion of the root
        // with everything below it.
        if (key.remove && key.path.empty()) Fail(LineNo(), "the root key HKEY_CURRENT_USER can't be deleted.");
        file_.keys.push_back(std::move(key));
    }

    // A quoted text starting at line[pos] == '"', with \\ and \" escapes; pos ends past the quote.
    std::u16string ParseQuoted(std::u16string_view line, std::size_t& pos) {
        std::u16string out;
        for (++pos; pos < line.size(); ++pos) {
            const char16_t c = line[pos];
            if (c == u'"') {
                ++pos;
                return out;
            }
            if (c == u'\\') {
                if (pos + 1 >= line.size() || (line[pos + 1] != u'\\' && line[pos + 1] != u'"'))
                    Fail(LineNo(), "a backslash in a quoted text must be written \\\\ (or \\\" for a quote).");
                // Moves onto the escaped character, and the loop's own increment then moves past
                // it, so an escaped quote does not end the text.
                out += line[++pos];
            } else {
                out += c;
            }
        }
        Fail(LineNo(), "a quoted text has no closing quote.");
    }

    void ExpectEnd(std::u16string_view rest) {
        rest = TrimBlanks(rest);
        if (!rest.empty() && rest.front() != u';')
            Fail(LineNo(), "unexpected text after the value: '" + Utf8(rest) + "'.");
    }

    void ParseValueLine(std::u16string_view line) {
        // Must come before the next check, because back() needs a non-empty list.
        if (file_.keys.empty()) Fail(LineNo(), "a value line comes before any [key] line.");
        if (file_.keys.back().remove) Fail(LineNo(), "a value line follows a [-key] deletion.");
        RegFileValue value;
        value.line = LineNo();
        std::size_t pos = 0;
        if (line.front() == u'@') {
            pos = 1;
        } else {
            value.name = Utf8(ParseQuoted(line, pos));
        }
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        if (pos >= line.size() || line[pos] != u'=') Fail(LineNo(), "the value name must be followed by '='.");
        ++pos;
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        // May be empty when nothing follows the '='; every test below then fails and the last
        // branch raises the error.
        const std::u16string_view data = line.substr(pos);
        if (data.starts_with(u'-')) {
            value.remove = true;
            ExpectEnd(data.substr(1));
        } else if (data.starts_with(u'"')) {
            // `data` is a view of its own, so its opening quote is at 0 and `p` ends up just past
            // the closing one.
            std::size_t p = 0;
            std::u16string text = ParseQuoted(data, p);
            ExpectEnd(data.substr(p));
            // The terminating zero is part of the stored data, so "A" becomes 41 00 00 00 and ""
            // becomes 00 00.
            text += u'\0';
            value.value.type = REG_SZ;
            AppendLe(value.value.data, text);
        } else if (StartsWithNoCase(data, u"dword:")) {
            std::u16string_view digits = data.substr(6);
            // The digits stop at the first blank or comment, and the rest must satisfy ExpectEnd.
            // So "dword:1 ; note" gives 1, while "dword: 1" is refused because its digits come
            // after the blank.
            const std::size_t end = digits.find_first_of(u" \t;");
            ExpectEnd(end == std::u16string_view::npos ? u"" : digits.substr(end));
            const auto v = ParseHex(digits.substr(0, end), 8);
            if (!v) Fail(LineNo(), "dword: needs 1 to 8 hex digits.");
            value.value.type = REG_DWORD;
            // Lowest byte first: dword:00000102 is stored as 02 01 00 00.
            for (int i = 0; i < 4; ++i) value.value.data.push_back(static_cast<std::uint8_t>(*v >> (8 * i)));
        } else if (StartsWithNoCase(data, u"hex")) {
            ParseHexValue(data.substr(3), value.value);
        } else {
            Fail(LineNo(), "unknown value data: expected \"text\", dword:, hex:, hex(N): or -.");
        }
        file_.keys.back().values.push_back(std::move(value));
    }

    // `typeText` follows "hex": ":" or "(N):", then the byte list, continued over the following lines
    // while a line ends with "\".
    void ParseHexValue(std::u16string_view typeText, RegRawValue& value) {
        value.type = REG_BINARY;
        if (typeText.starts_with(u'(')) {
            const std::size_t close = typeText.find(u')');
            // The type number is itself hexadecimal, so hex(b): means type 11. Empty parentheses
            // give ParseHex an empty text, which it refuses.
            const auto type = close == std::u16string_view::npos ? std::nullopt : ParseHex(typeText.substr(1, close - 1), 8);
            if (!type) Fail(LineNo(), "hex(N): needs a type number of 1 to 8 hex digits.");
            value.type = *type;
            typeText.remove_prefix(close + 1);
        }
        if (!typeText.starts_with(u':')) Fail(LineNo(), "expected ':' after hex or hex(N).");
        std::u16string_view segment = typeText.substr(1);
        while (true) {
            // The comment is cut before the test for a continuation, so a backslash inside a
            // comment does not continue the value, while one in front of a comment does.
            segment = segment.substr(0, segment.find(u';'));
            segment = TrimBlanks(segment);
            const bool continued = segment.ends_with(u'\\');
            if (continued) segment = TrimBlanks(segment.substr(0, segment.size() - 1));
            ParseHexBytes(segment, value.data);
            if (!continued) break;
            if (++index_ >= lines_.size()) {
                // Steps back onto the last existing line so that the error names a line the file
                // has.
                --index_;
                Fail(LineNo(), "the file ends inside a value continued with '\\'.");
            }
            // The view points into lines_, which must not change while parsing. An empty
            // continuation line is not an error: it adds no bytes and ends the value.
            segment = lines_[index_];
        }
        // The conversion waits until all segments are joined, because a multi-byte UTF-8 character
        // may be split across lines and From8Bit judges the encoding by the whole value. The bytes
        // 41 00 become 41 00 00 00.
        if (regedit4_ && (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ)) {
            const std::string narrow(value.data.begin(), value.data.end());
            value.data.clear();
            AppendLe(value.data, From8Bit(narrow));
        }
    }

    // Comma-separated bytes of one or two hex digits; a trailing comma is allowed.
    void ParseHexBytes(std::u16string_view segment, std::vector<std::uint8_t>& data) {
        if (segment.empty()) return;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = segment.find(u',', start);
            const std::u16string_view token =
                TrimBlanks(segment.substr(start, comma == std::u16string_view::npos ? comma : comma - start));
            const bool last = comma == std::u16string_view::npos;
            // Accepts only an empty token after the final comma, which is how a line looks once
            // its continuation backslash is removed. "01,02," gives two bytes, while "01,,02"
            // fails on its second token.
            if (token.empty() && last && start > 0) return;
            const auto byte = ParseHex(token, 2);
            if (!byte) {
                std::string reason = "'";
                reason += Utf8(token);
                reason += "' is not a hex byte (two hex digits).";
                Fail(LineNo(), reason);
            }
            data.push_back(static_cast<std::uint8_t>(*byte));
            if (last) return;
            start = comma + 1;
        }
    }

    std::vector<std::u16string> lines_;
    std::size_t index_ = 0;
    bool regedit4_ = false;
    RegFile file_;
};

}  // namespace

RegFile ParseRegFile(std::string_view bytes) {
    // Decoding comes before splitting because in UTF-16 a 0x0A byte can be half of another
    // character, not a line end.
    return Parser(SplitLines(DecodeFile(bytes))).Parse();
}
