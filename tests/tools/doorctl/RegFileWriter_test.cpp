// Writing .reg files as regedit does: exact bytes, hex wrapping, lossless fallbacks, and a file
// as regedit writes it read and written back byte for byte.
#include "tools/doorctl/RegFileReader.h"
#include "tools/doorctl/RegFileWriter.h"

#include "platform/base/Exception.h"
#include "tests/support/ProgramFolder.h"
#include "tests/tools/doorctl/RegFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

RegFileValue Value(std::string name, std::uint32_t type, std::vector<std::uint8_t> data) {
    RegFileValue v;
    v.name = std::move(name);
    v.value.type = type;
    v.value.data = std::move(data);
    return v;
}

RegFile OneKey(std::vector<RegFileValue> values, std::string path = "Soft") {
    RegFile file;
    RegFileKey key;
    key.path = std::move(path);
    key.values = std::move(values);
    file.keys.push_back(std::move(key));
    return file;
}

// The file's text after the BOM, for readable comparisons; the BOM and encoding are checked apart.
std::u16string TextOf(const std::string& bytes) {
    EXPECT_TRUE(bytes.starts_with("\xFF\xFE"));
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

std::vector<std::u16string> LinesOf(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the text must end with CRLF";
    return lines;
}

TEST(DoorctlRegFileWriterTest, ExactBytesOfASmallExport) {
    RegFile file = OneKey({Value("", REG_SZ, SzData(u"Ormel")),
                           Value("Path", REG_SZ, SzData(u"C:\\Doors \"main\"")),
                           Value("N", REG_SZ, SzData(u"Sala \u00D1")),
                           Value("Left", REG_DWORD, {0xF8, 0xFF, 0xFF, 0xFF}),
                           Value("Top", REG_DWORD, {0x0A, 0, 0, 0})});
    RegFileKey sub;
    sub.path = "Soft\\Sub";
    file.keys.push_back(sub);

    const std::u16string expected =
        u"Windows Registry Editor Version 5.00\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Soft]\r\n"
        u"@=\"Ormel\"\r\n"
        u"\"Path\"=\"C:\\\\Doors \\\"main\\\"\"\r\n"
        u"\"N\"=\"Sala \u00D1\"\r\n"
        u"\"Left\"=dword:fffffff8\r\n"
        u"\"Top\"=dword:0000000a\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Soft\\Sub]\r\n"
        u"\r\n";
    EXPECT_EQ(WriteRegFile(file), Utf16LeBytes(expected));
}

TEST(DoorctlRegFileWriterTest, HexListsWrapAsRegeditDoes) {
    std::vector<std::uint8_t> shellState(36, 0);
    shellState[0] = 0x24;
    const std::u16string text = TextOf(WriteRegFile(OneKey({Value("ShellState", REG_BINARY, shellState)})));
    const std::vector<std::u16string> lines = LinesOf(text);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], u"\"ShellState\"=hex:24,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,\\");
    EXPECT_EQ(lines[4], u"  00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00");
}

struct WrapCase {
    std::size_t nameLength;
    std::uint32_t type;
    std::size_t bytes;
};

class DoorctlHexWrapTest : public ::testing::TestWithParam<WrapCase> {};

// Every line of a wrapped list: at most 80 columns, as full as that allows, continuation lines
// indented by two spaces, and the bytes read back unchanged.
TEST_P(DoorctlHexWrapTest, LinesFillUpTo80ColumnsAndReadBack) {
    const WrapCase& c = GetParam();
    std::vector<std::uint8_t> data(c.bytes);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const RegFile file = OneKey({Value(std::string(c.nameLength, 'n'), c.type, data)});
    const std::string bytes = WriteRegFile(file);

    const std::vector<std::u16string> lines = LinesOf(TextOf(bytes));
    ASSERT_GE(lines.size(), 5u);
    const std::size_t first = 3;
    const std::size_t last = lines.size() - 2;  // then the blank line after the key
    EXPECT_EQ(lines.back(), u"");
    for (std::size_t i = first; i <= last; ++i) {
        const std::u16string& line = lines[i];
        EXPECT_LE(line.size(), 80u) << "line " << i;
        if (i > first) {
            EXPECT_TRUE(line.starts_with(u"  ")) << "line " << i;
        }
        if (i < last) {
            EXPECT_TRUE(line.ends_with(u",\\")) << "line " << i;
            // One more byte ("xx,") would have pushed the line past 80 with its "\".
            EXPECT_GT(line.size() + 3, 80u) << "line " << i << " could hold another byte";
        } else {
            EXPECT_FALSE(line.ends_with(u"\\"));
            EXPECT_FALSE(line.ends_with(u","));
        }
    }
    const RegFile back = ParseRegFile(bytes);
    ASSERT_EQ(back.keys.at(0).values.size(), 1u);
    EXPECT_EQ(back.keys[0].values[0].value.type, c.type);
    EXPECT_EQ(back.keys[0].values[0].value.data, data);
}

INSTANTIATE_TEST_SUITE_P(Table, DoorctlHexWrapTest,
                         ::testing::Values(WrapCase{1, REG_BINARY, 1}, WrapCase{1, REG_BINARY, 23},
                                           WrapCase{1, REG_BINARY, 24}, WrapCase{10, REG_BINARY, 300},
                                           WrapCase{8, REG_MULTI_SZ, 77}, WrapCase{9, REG_QWORD, 8},
                                           WrapCase{12, REG_EXPAND_SZ, 51}, WrapCase{12, REG_EXPAND_SZ, 52},
                                           WrapCase{60, REG_BINARY, 40}, WrapCase{66, REG_NONE, 5}));

TEST(DoorctlRegFileWriterTest, NameLongerThanALineStillCarriesOneByteFirst) {
    const std::u16string text =
        TextOf(WriteRegFile(OneKey({Value(std::string(90, 'n'), REG_BINARY, {1, 2, 3})})));
    const std::vector<std::u16string> lines = LinesOf(text);
    EXPECT_EQ(lines[3], u"\"" + std::u16string(90, u'n') + u"\"=hex:01,\\");
    EXPECT_EQ(lines[4], u"  02,03");
}

struct FallbackCase {
    const char* label;
    RegRawValue value;
    std::u16string line;
};

class DoorctlLosslessFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

// Data that a quoted text or dword: would change is written as hex bytes of its own type.
TEST_P(DoorctlLosslessFallbackTest, WritesHexOfTheType) {
    const FallbackCase& c = GetParam();
    RegFileValue v = Value("v", c.value.type, c.value.data);
    const std::string bytes = WriteRegFile(OneKey({v}));
    EXPECT_EQ(LinesOf(TextOf(bytes)).at(3), c.line);
    const RegFileValue back = ParseRegFile(bytes).keys.at(0).values.at(0);
    EXPECT_EQ(back.value.type, c.value.type);
    EXPECT_EQ(back.value.data, c.value.data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoorctlLosslessFallbackTest,
    ::testing::Values(
        FallbackCase{"sz_line_break", {REG_SZ, SzData(u"a\nb")}, u"\"v\"=hex(1):61,00,0a,00,62,00,00,00"},
        FallbackCase{"sz_carriage_return", {REG_SZ, SzData(u"a\r")}, u"\"v\"=hex(1):61,00,0d,00,00,00"},
        FallbackCase{"sz_inner_nul", {REG_SZ, Bytes(std::string("a\0\0\0b\0\0\0", 8))},
                     u"\"v\"=hex(1):61,00,00,00,62,00,00,00"},
        FallbackCase{"sz_no_terminator", {REG_SZ, {0x61, 0x00}}, u"\"v\"=hex(1):61,00"},
        FallbackCase{"sz_odd_length", {REG_SZ, {0x61, 0x00, 0x00}}, u"\"v\"=hex(1):61,00,00"},
        FallbackCase{"sz_no_data", {REG_SZ, {}}, u"\"v\"=hex(1):"},
        FallbackCase{"dword_short", {REG_DWORD, {1, 2, 3}}, u"\"v\"=hex(4):01,02,03"},
        FallbackCase{"expand", {REG_EXPAND_SZ, SzData(u"%A%")}, u"\"v\"=hex(2):25,00,41,00,25,00,00,00"},
        FallbackCase{"big_endian", {REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}}, u"\"v\"=hex(5):00,00,00,01"},
        FallbackCase{"odd_type", {0x1234, {0xAB}}, u"\"v\"=hex(1234):ab"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(DoorctlRegFileWriterTest, LineBreakInANameIsRefused) {
    EXPECT_THROW(WriteRegFile(OneKey({Value("a\nb", REG_SZ, SzData(u"x"))})), Exception);
    EXPECT_THROW(WriteRegFile(OneKey({}, "A\r")), Exception);
}

std::string ReadFixture(const char* name) {
    std::ifstream in(FromProgramFolder(DOORCTL_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A file as regedit writes it (UTF-16LE, BOM, CRLF, wrapped hex(2)/hex(7)/hex/hex(b) values,
// escapes, an empty key) reads and writes back byte for byte.
TEST(DoorctlRegFileWriterTest, RegeditFileWritesBackIdentical) {
    const std::string original = ReadFixture("doors-regedit.reg");
    ASSERT_GT(original.size(), 1000u);
    const RegFile file = ParseRegFile(original);
    ASSERT_EQ(file.keys.size(), 3u);
    EXPECT_EQ(file.keys[0].path, "SYSTEM\\CurrentControlSet\\Services\\BS2_OrmelDoorOpener");
    EXPECT_EQ(WriteRegFile(file), original);
}

}  // namespace
