// Reading .reg files: every value kind and deletion form, the encodings regedit and editors
// write, and malformed files refused with the line named.
#include "tools/doorctl/RegFileReader.h"

#include "platform/base/Exception.h"
#include "tests/tools/doorctl/RegFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Soft]\r\n";

struct ValueCase {
    const char* label;
    std::string line;  // one value line (or several, continued) under [HKEY_CURRENT_USER\Soft]
    std::string name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
};

class DoorctlValueKindTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(DoorctlValueKindTest, KeepsNameTypeAndBytes) {
    const ValueCase& c = GetParam();
    const RegFile file = ParseRegFile(kHeader + c.line + "\r\n");
    ASSERT_EQ(file.keys.size(), 1u);
    EXPECT_EQ(file.keys[0].path, "Soft");
    ASSERT_EQ(file.keys[0].values.size(), 1u);
    const RegFileValue& v = file.keys[0].values[0];
    EXPECT_EQ(v.name, c.name);
    EXPECT_FALSE(v.remove);
    EXPECT_EQ(v.value.type, c.type);
    EXPECT_EQ(v.value.data, c.data);
    EXPECT_EQ(v.line, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoorctlValueKindTest,
    ::testing::Values(
        ValueCase{"text", "\"App_Ormel_IP_0\"=\"10.0.0.7\"", "App_Ormel_IP_0", REG_SZ, SzData(u"10.0.0.7")},
        ValueCase{"empty_text", "\"n\"=\"\"", "n", REG_SZ, SzData(u"")},
        ValueCase{"escapes", R"("a\\b\"c"="C:\\dir\\\"q\";x")", "a\\b\"c", REG_SZ, SzData(u"C:\\dir\\\"q\";x")},
        ValueCase{"non_ascii", "\"N\"=\"Sala \xC3\x91 \xE2\x82\xAC\"", "N", REG_SZ, SzData(u"Sala \u00D1 \u20AC")},
        ValueCase{"default", "@=\"Ormel\"", "", REG_SZ, SzData(u"Ormel")},
        ValueCase{"at_sign_name", "\"@\"=\"x\"", "@", REG_SZ, SzData(u"x")},
        ValueCase{"dword", "\"Left\"=dword:fffffff8", "Left", REG_DWORD, {0xF8, 0xFF, 0xFF, 0xFF}},
        ValueCase{"dword_short_upper", "\"T\"=DWORD:A", "T", REG_DWORD, {0x0A, 0, 0, 0}},
        ValueCase{"binary", "\"B\"=hex:00,ff,7A", "B", REG_BINARY, {0x00, 0xFF, 0x7A}},
        ValueCase{"binary_empty", "\"B\"=hex:", "B", REG_BINARY, {}},
        ValueCase{"none", "\"B\"=hex(0):", "B", REG_NONE, {}},
        ValueCase{"expand", "\"E\"=hex(2):25,00,41,00,25,00,00,00", "E", REG_EXPAND_SZ, SzData(u"%A%")},
        ValueCase{"multi", "\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00", "M", REG_MULTI_SZ,
                  Bytes(std::string("a\0\0\0b\0\0\0\0\0", 10))},
        ValueCase{"qword", "\"Q\"=hex(b):01,02,03,04,05,06,07,08", "Q", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        ValueCase{"big_type", "\"X\"=hex(ffff0001):01", "X", 0xFFFF0001u, {1}},
        ValueCase{"continued", "\"B\"=hex:01,02,\\\r\n  03,04,\\\r\n  05", "B", REG_BINARY, {1, 2, 3, 4, 5}},
        ValueCase{"continued_lf_only", "\"B\"=hex:01,\\\n  02", "B", REG_BINARY, {1, 2}},
        ValueCase{"blanks_and_comment", "  \"T\" = \"x\"   ; note", "T", REG_SZ, SzData(u"x")},
        ValueCase{"hex_comment", "\"B\"=hex:01,02 ; two bytes", "B", REG_BINARY, {1, 2}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(DoorctlRegFileReaderTest, DeletionFormsAndFileOrder) {
    const RegFile file = ParseRegFile(
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; remove the old list first\r\n"
        "[-HKEY_CURRENT_USER\\Soft\\Old]\r\n"
        "\r\n"
        "[HKCU\\Soft]\r\n"
        "\"Gone\"=-\r\n"
        "@=-\r\n"
        "\"Kept\"=\"1\"\r\n"
        "[HKEY_CURRENT_USER\\Soft\\New]\r\n");
    ASSERT_EQ(file.keys.size(), 3u);
    EXPECT_TRUE(file.keys[0].remove);
    EXPECT_EQ(file.keys[0].path, "Soft\\Old");
    EXPECT_EQ(file.keys[0].line, 4);
    EXPECT_FALSE(file.keys[1].remove);
    ASSERT_EQ(file.keys[1].values.size(), 3u);
    EXPECT_TRUE(file.keys[1].values[0].remove);
    EXPECT_EQ(file.keys[1].values[0].name, "Gone");
    EXPECT_TRUE(file.keys[1].values[1].remove);
    EXPECT_EQ(file.keys[1].values[1].name, "");
    EXPECT_FALSE(file.keys[1].values[2].remove);
    EXPECT_EQ(file.keys[2].path, "Soft\\New");
    EXPECT_TRUE(file.keys[2].values.empty());
}

// The same content in every encoding a file may come in reads the same.
TEST(DoorctlRegFileReaderTest, EncodingsReadAlike) {
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Soft]\r\n\"N\"=\"Sala \u00D1\"\r\n";
    const std::string utf8 = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Soft]\r\n\"N\"=\"Sala \xC3\x91\"\r\n";
    const std::string lfOnly = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Soft]\n\"N\"=\"Sala \xC3\x91\"";
    for (const std::string& bytes : {Utf16LeBytes(text), utf8, "\xEF\xBB\xBF" + utf8, lfOnly}) {
        const RegFile file = ParseRegFile(bytes);
        ASSERT_EQ(file.keys.size(), 1u);
        ASSERT_EQ(file.keys[0].values.size(), 1u);
        EXPECT_EQ(file.keys[0].values[0].value.data, SzData(u"Sala \u00D1"));
    }
}

// REGEDIT4 files are 8-bit: text in UTF-8 or the ANSI code page, and hex(2)/hex(7) strings of
// single bytes that the store must hold as UTF-16LE.
TEST(DoorctlRegFileReaderTest, Regedit4TextAndStringHexBecomeUtf16) {
    const RegFile ansi = ParseRegFile(
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Soft]\r\n"
        "\"N\"=\"Sala \xD1 \x80\"\r\n"
        "\"E\"=hex(2):25,41,25,00\r\n"
        "\"M\"=hex(7):61,00,62,00,00\r\n"
        "\"B\"=hex:25,41\r\n"
        "\"D\"=dword:00000010\r\n");
    const auto& v = ansi.keys.at(0).values;
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].value.data, SzData(u"Sala \u00D1 \u20AC"));
    EXPECT_EQ(v[1].value.type, REG_EXPAND_SZ);
    EXPECT_EQ(v[1].value.data, SzData(u"%A%"));
    EXPECT_EQ(v[2].value.data, Bytes(std::string("a\0\0\0b\0\0\0\0\0", 10)));
    EXPECT_EQ(v[3].value.data, (std::vector<std::uint8_t>{0x25, 0x41}));
    EXPECT_EQ(v[4].value.data, (std::vector<std::uint8_t>{0x10, 0, 0, 0}));

    const RegFile utf8 = ParseRegFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Soft]\n\"N\"=\"Sala \xC3\x91\"\n");
    EXPECT_EQ(utf8.keys.at(0).values.at(0).value.data, SzData(u"Sala \u00D1"));
}

// A Version 5.00 file holds UTF-16 strings in hex(2): those bytes are kept as they are.
TEST(DoorctlRegFileReaderTest, Version5StringHexIsKeptAsBytes) {
    const RegFile file = ParseRegFile(kHeader + "\"E\"=hex(2):25,41,25,00\r\n");
    EXPECT_EQ(file.keys.at(0).values.at(0).value.data, (std::vector<std::uint8_t>{0x25, 0x41, 0x25, 0x00}));
}

struct MalformedCase {
    const char* label;
    std::string bytes;
    int line;
    const char* reason;
};

class DoorctlMalformedFileTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(DoorctlMalformedFileTest, NamesTheLine) {
    const MalformedCase& c = GetParam();
    try {
        ParseRegFile(c.bytes);
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr("line " + std::to_string(c.line) + ": "));
        EXPECT_THAT(e.Message(), HasSubstr(c.reason));
    }
}

const std::string kH = "Windows Registry Editor Version 5.00\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DoorctlMalformedFileTest,
    ::testing::Values(
        MalformedCase{"empty", "", 1, "not a registry file"},
        MalformedCase{"no_header", "[HKEY_CURRENT_USER\\Soft]\r\n", 1, "not a registry file"},
        MalformedCase{"old_header", "Windows Registry Editor Version 4.00\r\n", 1, "not a registry file"},
        MalformedCase{"value_before_key", kH + "\"a\"=\"b\"\r\n", 3, "before any [key]"},
        MalformedCase{"other_root", kH + "[HKEY_LOCAL_MACHINE\\Software]\r\n", 3, "not HKEY_LOCAL_MACHINE"},
        MalformedCase{"unclosed_key", kH + "[HKEY_CURRENT_USER\\Soft\r\n", 3, "must end with ']'"},
        MalformedCase{"delete_root", kH + "[-HKEY_CURRENT_USER]\r\n", 3, "can't be deleted"},
        MalformedCase{"value_under_deleted", kH + "[-HKCU\\A]\r\n\"a\"=\"b\"\r\n", 4, "follows a [-key]"},
        MalformedCase{"unclosed_text", kH + "[HKCU\\A]\r\n\"a\"=\"b\r\n", 4, "no closing quote"},
        MalformedCase{"unclosed_name", kH + "[HKCU\\A]\r\n\"a=\"b\"\r\n", 4, "followed by '='"},
        MalformedCase{"bad_escape", kH + "[HKCU\\A]\r\n\"a\"=\"C:\\dir\"\r\n", 4, "backslash"},
        MalformedCase{"text_after_value", kH + "[HKCU\\A]\r\n\"a\"=\"b\" c\r\n", 4, "unexpected text"},
        MalformedCase{"dword_long", kH + "[HKCU\\A]\r\n\"a\"=dword:123456789\r\n", 4, "1 to 8 hex digits"},
        MalformedCase{"dword_empty", kH + "[HKCU\\A]\r\n\"a\"=dword:\r\n", 4, "1 to 8 hex digits"},
        MalformedCase{"dword_not_hex", kH + "[HKCU\\A]\r\n\"a\"=dword:0000000g\r\n", 4, "1 to 8 hex digits"},
        MalformedCase{"bad_byte", kH + "[HKCU\\A]\r\n\"a\"=hex:01,zz\r\n", 4, "'zz' is not a hex byte"},
        MalformedCase{"byte_too_long", kH + "[HKCU\\A]\r\n\"a\"=hex:123\r\n", 4, "'123' is not a hex byte"},
        MalformedCase{"empty_byte", kH + "[HKCU\\A]\r\n\"a\"=hex:01,,02\r\n", 4, "is not a hex byte"},
        MalformedCase{"bad_byte_on_continuation", kH + "[HKCU\\A]\r\n\"a\"=hex:01,\\\r\n  02,\\\r\n  x1\r\n", 6,
                      "'x1' is not a hex byte"},
        MalformedCase{"ends_continued", kH + "[HKCU\\A]\r\n\"a\"=hex:01,\\", 4, "ends inside a value"},
        MalformedCase{"bad_type", kH + "[HKCU\\A]\r\n\"a\"=hex(z):01\r\n", 4, "hex(N)"},
        MalformedCase{"no_colon", kH + "[HKCU\\A]\r\n\"a\"=hex 01\r\n", 4, "expected ':'"},
        MalformedCase{"unknown_data", kH + "[HKCU\\A]\r\n\"a\"=qword:1\r\n", 4, "unknown value data"},
        MalformedCase{"stray_text", kH + "[HKCU\\A]\r\nname=value\r\n", 4, "expected a [key] line"},
        MalformedCase{"bad_utf8", kH + "[HKCU\\A]\r\n\"a\"=\"\xC3\x28\"\r\n", 4, "not valid UTF-8"},
        MalformedCase{"odd_utf16", "\xFF\xFE\x57", 1, "odd number of bytes"},
        MalformedCase{"utf16_big_endian", "\xFE\xFF\x00W", 1, "big-endian"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
