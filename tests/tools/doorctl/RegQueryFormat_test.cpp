// The text of "doorctl reg query": one line per value as reg.exe prints it.
#include "tools/doorctl/RegQueryFormat.h"

#include "tests/tools/doorctl/RegFileTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct QueryLineCase {
    const char* label;
    std::string name;
    RegRawValue value;
    std::string line;
};

class DoorctlQueryLineTest : public ::testing::TestWithParam<QueryLineCase> {};

TEST_P(DoorctlQueryLineTest, PrintsAsRegExe) {
    const QueryLineCase& c = GetParam();
    EXPECT_EQ(FormatQueryValue(c.name, c.value), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoorctlQueryLineTest,
    ::testing::Values(
        QueryLineCase{"text", "App_Ormel_IP_0", {REG_SZ, SzData(u"10.0.0.7")},
                      "    App_Ormel_IP_0    REG_SZ    10.0.0.7\n"},
        QueryLineCase{"empty_text", "App_Ormel_NAME_0", {REG_SZ, SzData(u"")}, "    App_Ormel_NAME_0    REG_SZ    \n"},
        QueryLineCase{"default", "", {REG_SZ, SzData(u"Ormel")}, "    (Default)    REG_SZ    Ormel\n"},
        QueryLineCase{"non_ascii", "N", {REG_SZ, SzData(u"Sala \u00D1")}, "    N    REG_SZ    Sala \xC3\x91\n"},
        QueryLineCase{"cut_at_nul", "N", {REG_SZ, Bytes(std::string("a\0\0\0b\0\0\0", 8))}, "    N    REG_SZ    a\n"},
        QueryLineCase{"dword", "OPEN_TIME", {REG_DWORD, {0x0A, 0, 0, 0}}, "    OPEN_TIME    REG_DWORD    0xa\n"},
        QueryLineCase{"dword_zero", "R", {REG_DWORD, {0, 0, 0, 0}}, "    R    REG_DWORD    0x0\n"},
        QueryLineCase{"dword_negative", "Left", {REG_DWORD, {0xF8, 0xFF, 0xFF, 0xFF}},
                      "    Left    REG_DWORD    0xfffffff8\n"},
        QueryLineCase{"qword", "Q", {REG_QWORD, {0, 0x6C, 0x2E, 0x1F, 0x8C, 1, 0, 0}},
                      "    Q    REG_QWORD    0x18c1f2e6c00\n"},
        QueryLineCase{"expand", "E", {REG_EXPAND_SZ, SzData(u"%USERPROFILE%\\x")},
                      "    E    REG_EXPAND_SZ    %USERPROFILE%\\x\n"},
        QueryLineCase{"multi", "M", {REG_MULTI_SZ, Bytes(std::string("a\0\0\0b\0c\0\0\0\0\0", 12))},
                      "    M    REG_MULTI_SZ    a\\0bc\n"},
        QueryLineCase{"multi_empty", "M", {REG_MULTI_SZ, {0, 0}}, "    M    REG_MULTI_SZ    \n"},
        QueryLineCase{"binary", "B", {REG_BINARY, {0x00, 0xAB, 0x1F}}, "    B    REG_BINARY    00AB1F\n"},
        QueryLineCase{"none", "B", {REG_NONE, {}}, "    B    REG_NONE    \n"},
        QueryLineCase{"dword_wrong_size", "D", {REG_DWORD, {1, 2}}, "    D    REG_DWORD    0102\n"},
        QueryLineCase{"big_endian", "D", {REG_DWORD_BIG_ENDIAN, {0, 0, 1, 2}}, "    D    REG_DWORD_BIG_ENDIAN    0x102\n"},
        QueryLineCase{"unknown_type", "X", {0x4D2, {0xFF}}, "    X    0x4D2    FF\n"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(DoorctlQueryFormatTest, KeyHeadingIsABlankLineThenTheName) {
    EXPECT_EQ(FormatQueryKeyHeading("HKEY_CURRENT_USER\\Soft"), "\nHKEY_CURRENT_USER\\Soft\n");
}

}  // namespace
