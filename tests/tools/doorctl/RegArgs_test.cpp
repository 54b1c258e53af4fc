// Key names and "doorctl reg" arguments: what is accepted, how it is read, and every refusal.
#include "tools/doorctl/RegArgs.h"
#include "tools/doorctl/RegKeyName.h"
#include "tests/tools/doorctl/RegFileTestSupport.h"

#include "platform/base/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// Names at the registry's limit of 255 UTF-16 units for one key name, and one past it.
const std::string kLongestName = "HKCU\\A\\" + std::string(255, 'n');
const std::string kLongestWideName = [] {
    std::string name = "HKCU\\";
    for (int i = 0; i < 255; ++i) name += "\xC3\xA9";  // é: two bytes, one unit
    return name;
}();
const std::string kTooLongName = "HKCU\\" + std::string(256, 'n') + "\\A";

struct KeyCase {
    const char* text;
    const char* path;   // expected path below the root, or nullptr for a refusal
    const char* error;  // part of the refusal
};

class DoorctlKeyNameTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DoorctlKeyNameTest, ParsesOrRefuses) {
    const KeyCase& c = GetParam();
    if (c.path) {
        EXPECT_EQ(ParseRegKeyName(c.text), c.path);
    } else {
        try {
            ParseRegKeyName(c.text);
            FAIL() << "accepted " << c.text;
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.error));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoorctlKeyNameTest,
    ::testing::Values(
        KeyCase{"HKCU\\Software\\Ormel", "Software\\Ormel", nullptr},
        KeyCase{"hkey_current_user\\Software", "Software", nullptr},
        KeyCase{"HkCu", "", nullptr},
        KeyCase{"HKCU\\", "", nullptr},
        KeyCase{"HKCU\\A\\B\\", "A\\B", nullptr},
        KeyCase{"HKCU\\Name With Spaces\\x/y", "Name With Spaces\\x/y", nullptr},
        KeyCase{"HKLM\\Software", nullptr, "not HKEY_LOCAL_MACHINE"},
        KeyCase{"HKEY_USERS\\S-1-5", nullptr, "not HKEY_USERS"},
        KeyCase{"hkcr", nullptr, "not HKEY_CLASSES_ROOT"},
        KeyCase{"\\\\server\\HKCU\\Software", nullptr, "Remote registries are not supported"},
        KeyCase{"HKCUX\\Software", nullptr, "must begin with HKEY_CURRENT_USER or HKCU"},
        KeyCase{"Software\\Ormel", nullptr, "must begin with HKEY_CURRENT_USER or HKCU"},
        KeyCase{"", nullptr, "must begin with"},
        KeyCase{"HKCU\\A\\\\B", nullptr, "empty key name"},
        KeyCase{"HKCU\\\\", nullptr, "empty key name"},
        KeyCase{"HKCU\\\\A", nullptr, "empty key name"},
        KeyCase{kLongestName.c_str(), kLongestName.c_str() + 5, nullptr},
        KeyCase{kLongestWideName.c_str(), kLongestWideName.c_str() + 5, nullptr},
        KeyCase{kTooLongName.c_str(), nullptr, "a key name in it is longer than 255 characters"}));

TEST(DoorctlKeyNameTest, FullNameAndStorePath) {
    EXPECT_EQ(FullRegKeyName(""), "HKEY_CURRENT_USER");
    EXPECT_EQ(FullRegKeyName("A\\B"), "HKEY_CURRENT_USER\\A\\B");
    EXPECT_EQ(RootRelativeKey("A\\B"), "\\A\\B");
}

RegCommand Parse(std::vector<std::string> args) { return ParseRegArgs(args); }

TEST(DoorctlRegArgsTest, QueryForms) {
    RegCommand c = Parse({"query", "HKCU\\A"});
    EXPECT_EQ(c.operation, RegOperation::Query);
    EXPECT_EQ(c.keyPath, "A");
    EXPECT_FALSE(c.valueName);
    EXPECT_FALSE(c.recursive);

    c = Parse({"QUERY", "HKCU\\A", "/V", "Left", "/S"});
    EXPECT_EQ(c.valueName, "Left");
    EXPECT_TRUE(c.recursive);

    c = Parse({"query", "HKCU\\A", "-ve"});
    EXPECT_EQ(c.valueName, "");
}

TEST(DoorctlRegArgsTest, AddBuildsTheStoredValue) {
    RegCommand c = Parse({"add", "HKCU\\A", "/v", "App_Ormel_IP_0", "/d", "10.0.0.7", "/f"});
    EXPECT_EQ(c.operation, RegOperation::Add);
    EXPECT_EQ(c.valueName, "App_Ormel_IP_0");
    EXPECT_TRUE(c.force);
    EXPECT_EQ(c.data.type, REG_SZ);
    EXPECT_EQ(c.data.data, SzData(u"10.0.0.7"));

    // No /d: the empty text, stored as its terminator alone.
    c = Parse({"add", "HKCU\\A", "/ve"});
    EXPECT_EQ(c.valueName, "");
    EXPECT_EQ(c.data.data, SzData(u""));

    // Non-ASCII data is stored as UTF-16LE.
    c = Parse({"add", "HKCU\\A", "/v", "N", "/d", "Sala \xC3\x91"});
    EXPECT_EQ(c.data.data, SzData(u"Sala \u00D1"));

    c = Parse({"add", "HKCU\\A", "/v", "Left", "/t", "reg_dword", "/d", "-8"});
    EXPECT_EQ(c.data.type, REG_DWORD);
    EXPECT_EQ(c.data.data, (std::vector<std::uint8_t>{0xF8, 0xFF, 0xFF, 0xFF}));

    c = Parse({"add", "HKCU\\A", "/v", "Top", "/t", "REG_DWORD"});
    EXPECT_EQ(c.data.data, (std::vector<std::uint8_t>{0, 0, 0, 0}));

    // Data that looks like a switch is data.
    c = Parse({"add", "HKCU\\A", "/v", "/f", "/d", "/f"});
    EXPECT_EQ(c.valueName, "/f");
    EXPECT_EQ(c.data.data, SzData(u"/f"));
    EXPECT_FALSE(c.force);

    // Only the key: creates it.
    c = Parse({"add", "HKCU\\A\\B"});
    EXPECT_FALSE(c.valueName);
}

TEST(DoorctlRegArgsTest, DeleteAndFileForms) {
    RegCommand c = Parse({"delete", "HKCU\\A", "/va", "/F"});
    EXPECT_TRUE(c.allValues);
    EXPECT_TRUE(c.force);
    EXPECT_FALSE(c.valueName);

    // An absolute Linux path is a FILE, not an unknown switch.
    c = Parse({"export", "HKCU\\A", "/tmp/doors.reg", "/y"});
    EXPECT_EQ(c.operation, RegOperation::Export);
    EXPECT_EQ(c.file, "/tmp/doors.reg");
    EXPECT_TRUE(c.force);

    c = Parse({"import", "/home/admin/doors.reg"});
    EXPECT_EQ(c.operation, RegOperation::Import);
    EXPECT_EQ(c.file, "/home/admin/doors.reg");

    c = Parse({"add", "/?"});
    EXPECT_TRUE(c.help);
    EXPECT_EQ(c.operation, RegOperation::Add);
}

struct ArgErrorCase {
    std::vector<std::string> args;
    const char* error;
};

class DoorctlRegArgsErrorTest : public ::testing::TestWithParam<ArgErrorCase> {};

TEST_P(DoorctlRegArgsErrorTest, Refuses) {
    try {
        ParseRegArgs(GetParam().args);
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr(GetParam().error));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoorctlRegArgsErrorTest,
    ::testing::Values(
        ArgErrorCase{{}, "an operation is missing"},
        ArgErrorCase{{"copy", "HKCU\\A", "HKCU\\B"}, "unknown operation 'copy'"},
        ArgErrorCase{{"query"}, "KEY is missing"},
        ArgErrorCase{{"query", "HKCU\\A", "extra"}, "unexpected argument 'extra'"},
        ArgErrorCase{{"query", "HKCU\\A", "/f"}, "unexpected argument '/f'"},
        ArgErrorCase{{"query", "HKCU\\A", "/v"}, "/v needs an argument"},
        ArgErrorCase{{"query", "HKCU\\A", "/v", "a", "/ve"}, "only one of /v, /ve and /va"},
        ArgErrorCase{{"query", "HKCU\\A", "/s", "/S"}, "/s is given twice"},
        ArgErrorCase{{"query", "HKLM\\Software"}, "not HKEY_LOCAL_MACHINE"},
        ArgErrorCase{{"delete", "HKCU\\A", "/v", "x", "/va"}, "only one of /v, /ve and /va"},
        ArgErrorCase{{"add", "HKCU\\A", "/d", "x"}, "/t and /d need a value"},
        ArgErrorCase{{"add", "HKCU\\A", "/v", "x", "/t", "REG_BINARY"}, "/t takes REG_SZ or REG_DWORD"},
        ArgErrorCase{{"add", "HKCU\\A", "/v", "x", "/t", "REG_DWORD", "/d", "ten"}, "'ten' is not a REG_DWORD"},
        ArgErrorCase{{"export", "HKCU\\A"}, "FILE is missing"},
        ArgErrorCase{{"export"}, "KEY is missing"},
        ArgErrorCase{{"import"}, "FILE is missing"},
        ArgErrorCase{{"import", "a.reg", "b.reg"}, "unexpected argument 'b.reg'"}));

struct DwordCase {
    const char* text;
    std::int64_t value;
    bool ok;
};

class DoorctlDwordDataTest : public ::testing::TestWithParam<DwordCase> {};

TEST_P(DoorctlDwordDataTest, ParsesDecimalAndHexInRange) {
    const DwordCase& c = GetParam();
    if (c.ok) {
        EXPECT_EQ(ParseDwordData(c.text), static_cast<std::uint32_t>(c.value));
    } else {
        EXPECT_THROW(ParseDwordData(c.text), Exception);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoorctlDwordDataTest,
    ::testing::Values(DwordCase{"0", 0, true}, DwordCase{"10", 10, true},
                      DwordCase{"4294967295", 4294967295LL, true}, DwordCase{"-1", 0xFFFFFFFFLL, true},
                      DwordCase{"-2147483648", 0x80000000LL, true}, DwordCase{"0x1F", 0x1F, true},
                      DwordCase{"0XfFfFfFfF", 0xFFFFFFFFLL, true}, DwordCase{"4294967296", 0, false},
                      DwordCase{"-2147483649", 0, false}, DwordCase{"0x100000000", 0, false},
                      DwordCase{"0x", 0, false}, DwordCase{"", 0, false}, DwordCase{"+5", 0, false},
                      DwordCase{" 5", 0, false}, DwordCase{"5 ", 0, false}, DwordCase{"0x-1", 0, false},
                      DwordCase{"1e3", 0, false}));

}  // namespace
