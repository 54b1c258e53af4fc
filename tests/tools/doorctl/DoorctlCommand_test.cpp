// "doorctl reg" against a real store: each test on its own TempHive, setting up and checking
// through TRegistry directly.
#include "tools/doorctl/Doorctl.h"
#include "tools/doorctl/RegFileReader.h"

#include "platform/registry/Registry.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempHive.h"
#include "tests/tools/doorctl/RegFileTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const std::string kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";
const std::string kDone = "The operation completed successfully.\n";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Fixture(const char* name) { return FromProgramFolder(DOORCTL_FIXTURES) + "/" + name; }

class DoorctlCommandTest : public ::testing::Test {
protected:
    Outcome Run(std::vector<std::string> args, bool terminal = false, const std::string& answers = "") {
        std::istringstream in(answers);
        std::ostringstream out;
        std::ostringstream err;
        DoorctlIo io{in, out, err, terminal};
        const int status = RunDoorctl(args, io);
        return {status, out.str(), err.str()};
    }

    // Opens (creating) a key below the root for setting up or checking.
    static std::unique_ptr<TRegistry> Key(const std::string& path, bool create = true) {
        auto reg = std::make_unique<TRegistry>();
        reg->SetRootKey(HKEY_CURRENT_USER);
        if (!reg->OpenKey("\\" + path, create)) return nullptr;
        return reg;
    }

    static bool KeyExists(const std::string& path) {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        return reg.KeyExists("\\" + path);
    }

    // Soft: a default text, a text, a negative integer, subkeys "b" and "A" (Windows lists A first).
    static void SeedSoft() {
        auto soft = Key("Soft");
        soft->WriteString("", "Ormel");
        soft->WriteString("IP", "10.0.0.7");
        soft->WriteInteger("Left", -8);
        Key("Soft\\b")->WriteInteger("Left", 3);
        Key("Soft\\A")->WriteString("Name", "Sala \xC3\x91");
        Key("Soft\\A\\Deep");
    }

    TempHive hive_;
};

TEST_F(DoorctlCommandTest, QueryPrintsValuesThenSubkeysWithStoredNames) {
    SeedSoft();
    const Outcome r = Run({"reg", "query", "hkcu\\SOFT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.err, IsEmpty());
    EXPECT_EQ(r.out,
              "\n"
              "HKEY_CURRENT_USER\\Soft\n"
              "    (Default)    REG_SZ    Ormel\n"
              "    IP    REG_SZ    10.0.0.7\n"
              "    Left    REG_DWORD    0xfffffff8\n"
              "\n"
              "HKEY_CURRENT_USER\\Soft\\A\n"
              "HKEY_CURRENT_USER\\Soft\\b\n");
}

struct QueryCase {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

class DoorctlQueryTest : public DoorctlCommandTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(DoorctlQueryTest, PrintsExactly) {
    SeedSoft();
    Key("Empty");
    const QueryCase& c = GetParam();
    std::vector<std::string> args{"reg", "query"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = Run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoorctlQueryTest,
    ::testing::Values(
        QueryCase{"one_value", {"HKCU\\Soft", "/v", "left"}, 0,
                  "\nHKEY_CURRENT_USER\\Soft\n    Left    REG_DWORD    0xfffffff8\n", ""},
        QueryCase{"value_in_stored_case", {"HKCU\\soft\\a", "/v", "NAME"}, 0,
                  "\nHKEY_CURRENT_USER\\Soft\\A\n    Name    REG_SZ    Sala \xC3\x91\n", ""},
        QueryCase{"default_value", {"HKCU\\Soft", "/ve"}, 0, "\nHKEY_CURRENT_USER\\Soft\n    (Default)    REG_SZ    Ormel\n", ""},
        QueryCase{"default_not_set", {"HKCU\\Soft\\b", "/ve"}, 0,
                  "\nHKEY_CURRENT_USER\\Soft\\b\n    (Default)    REG_SZ    (value not set)\n", ""},
        QueryCase{"empty_key", {"HKCU\\Empty"}, 0, "\nHKEY_CURRENT_USER\\Empty\n", ""},
        QueryCase{"recursive", {"HKCU\\Soft", "/s"}, 0,
                  "\nHKEY_CURRENT_USER\\Soft\n"
                  "    (Default)    REG_SZ    Ormel\n"
                  "    IP    REG_SZ    10.0.0.7\n"
                  "    Left    REG_DWORD    0xfffffff8\n"
                  "\nHKEY_CURRENT_USER\\Soft\\A\n"
                  "    Name    REG_SZ    Sala \xC3\x91\n"
                  "\nHKEY_CURRENT_USER\\Soft\\A\\Deep\n"
                  "\nHKEY_CURRENT_USER\\Soft\\b\n"
                  "    Left    REG_DWORD    0x3\n"
                  "\nEnd of search: 8 match(es) found.\n",
                  ""},
        QueryCase{"recursive_one_name", {"HKCU\\Soft", "/s", "/v", "LEFT"}, 0,
                  "\nHKEY_CURRENT_USER\\Soft\n"
                  "    Left    REG_DWORD    0xfffffff8\n"
                  "\nHKEY_CURRENT_USER\\Soft\\b\n"
                  "    Left    REG_DWORD    0x3\n"
                  "\nEnd of search: 2 match(es) found.\n",
                  ""},
        QueryCase{"missing_key", {"HKCU\\Nope"}, 1, "", kNotFound},
        QueryCase{"missing_subkey", {"HKCU\\Soft\\A\\Nope"}, 1, "", kNotFound},
        QueryCase{"missing_value", {"HKCU\\Soft", "/v", "Top"}, 1, "", kNotFound},
        QueryCase{"missing_value_anywhere", {"HKCU\\Soft", "/s", "/v", "Top"}, 1, "", kNotFound},
        QueryCase{"other_root", {"HKLM\\Software"}, 2, "",
                  "ERROR: Only HKEY_CURRENT_USER (HKCU) is available: the settings store holds the current "
                  "user's hive, not HKEY_LOCAL_MACHINE.\nType \"doorctl reg query /?\" for usage.\n"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(DoorctlCommandTest, AddCreatesKeysAndStoresTypedValues) {
    EXPECT_EQ(Run({"reg", "add", "HKCU\\New\\Deeper"}).out, kDone);
    EXPECT_TRUE(KeyExists("New\\Deeper"));

    Outcome r = Run({"reg", "add", "HKCU\\Doors", "/v", "App_Ormel_IP_0", "/d", "10.0.0.7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kDone);
    r = Run({"reg", "add", "HKCU\\Doors", "/v", "App_Ormel_OPEN_TIME_0", "/t", "REG_DWORD", "/d", "0x1e"});
    EXPECT_EQ(r.status, 0);
    r = Run({"reg", "add", "HKCU\\Doors", "/ve", "/d", ""});
    EXPECT_EQ(r.status, 0);

    auto doors = Key("Doors", false);
    ASSERT_TRUE(doors);
    EXPECT_EQ(doors->ReadString("App_Ormel_IP_0"), "10.0.0.7");
    EXPECT_EQ(doors->ReadInteger("App_Ormel_OPEN_TIME_0"), 30);
    // The empty default text is a value, not a missing one.
    const auto def = doors->ReadRaw("");
    ASSERT_TRUE(def);
    EXPECT_EQ(def->type, REG_SZ);
    EXPECT_EQ(def->data, SzData(u""));
}

struct ConsentCase {
    const char* label;
    std::vector<std::string> extra;  // after the command's own arguments
    bool terminal;
    std::string answers;
    bool changed;
    std::string err;  // part of stderr; "" when it must be empty
};

// The questions add (existing value) and delete ask, answered or not.
class DoorctlConsentTest : public DoorctlCommandTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(DoorctlConsentTest, AddOverExistingValue) {
    const ConsentCase& c = GetParam();
    Key("Doors")->WriteString("App_Ormel_IP_0", "old");
    std::vector<std::string> args{"reg", "add", "HKCU\\Doors", "/v", "app_ormel_ip_0", "/d", "new"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome r = Run(args, c.terminal, c.answers);
    EXPECT_EQ(r.status, c.changed ? 0 : 1);
    EXPECT_EQ(Key("Doors")->ReadString("App_Ormel_IP_0"), c.changed ? "new" : "old");
    if (c.err.empty()) {
        EXPECT_THAT(r.err, IsEmpty());
    } else {
        EXPECT_THAT(r.err, HasSubstr(c.err));
    }
    if (c.terminal && c.extra.empty()) {
        EXPECT_THAT(r.out, HasSubstr("Value app_ormel_ip_0 exists, overwrite(Yes/No)? "));
    }
}

TEST_P(DoorctlConsentTest, DeleteValue) {
    const ConsentCase& c = GetParam();
    Key("Doors")->WriteString("App_Ormel_IP_0", "old");
    std::vector<std::string> args{"reg", "delete", "HKCU\\Doors", "/v", "App_Ormel_IP_0"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome r = Run(args, c.terminal, c.answers);
    EXPECT_EQ(r.status, c.changed ? 0 : 1);
    EXPECT_EQ(Key("Doors")->ValueExists("App_Ormel_IP_0"), !c.changed);
    if (c.terminal && c.extra.empty()) {
        EXPECT_THAT(r.out, HasSubstr("Delete the registry value App_Ormel_IP_0 (Yes/No)? "));
    }
    if (!c.changed) {
        EXPECT_THAT(r.err, HasSubstr("ERROR: "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoorctlConsentTest,
    ::testing::Values(ConsentCase{"force", {"/f"}, false, "", true, ""},
                      ConsentCase{"force_upper", {"/F"}, true, "", true, ""},
                      ConsentCase{"no_terminal", {}, false, "yes\n", false, "/f"},
                      ConsentCase{"answer_yes", {}, true, "Yes\n", true, ""},
                      ConsentCase{"answer_y", {}, true, "y\n", true, ""},
                      ConsentCase{"answer_no", {}, true, "no\n", false, "cancelled by the user"},
                      ConsentCase{"asks_again", {}, true, "maybe\nY\n", true, ""},
                      ConsentCase{"end_of_input", {}, true, "", false, "cancelled by the user"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(DoorctlCommandTest, DeleteAllValuesAndKeys) {
    SeedSoft();
    Outcome r = Run({"reg", "delete", "HKCU\\Soft", "/va", "/f"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Key("Soft", false)->GetValueNames().empty());
    EXPECT_TRUE(KeyExists("Soft\\A\\Deep"));  // /va leaves subkeys alone

    r = Run({"reg", "delete", "HKCU\\Soft\\A"});  // no terminal: refused
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("/f"));
    EXPECT_TRUE(KeyExists("Soft\\A\\Deep"));

    r = Run({"reg", "delete", "HKCU\\soft\\a", "/f"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(KeyExists("Soft\\A"));
    EXPECT_TRUE(KeyExists("Soft\\b"));

    EXPECT_EQ(Run({"reg", "delete", "HKCU\\Soft\\A", "/f"}).err, kNotFound);
    EXPECT_EQ(Run({"reg", "delete", "HKCU\\Soft", "/v", "Nope", "/f"}).err, kNotFound);

    r = Run({"reg", "delete", "HKCU", "/f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("root key HKEY_CURRENT_USER can't be deleted"));
    EXPECT_TRUE(KeyExists("Soft\\b"));
}

TEST_F(DoorctlCommandTest, RegeditFileImportsAndExportsBackIdentical) {
    const std::string original = FileBytes(Fixture("doors-regedit.reg"));
    Outcome r = Run({"reg", "import", Fixture("doors-regedit.reg")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDone);

    // What the program reads through the store.
    auto doors = Key("SYSTEM\\CurrentControlSet\\Services\\BS2_OrmelDoorOpener", false);
    ASSERT_TRUE(doors);
    EXPECT_EQ(doors->ReadString("App_Ormel_IP_1"), "door-garage.site.local");
    EXPECT_EQ(doors->ReadString("App_Ormel_NAME_1"), "Garage \"B\"");
    EXPECT_EQ(doors->ReadInteger("App_Ormel_OPEN_TIME_1"), 30);
    EXPECT_EQ(doors->ReadInteger("Left"), -8);
    EXPECT_EQ(doors->ReadString("BackupFolder"), "%USERPROFILE%\\Documents\\Ormel");
    EXPECT_EQ(doors->ReadRaw("Operators")->type, REG_MULTI_SZ);
    EXPECT_EQ(doors->ReadRaw("LastOpen")->type, REG_QWORD);
    EXPECT_THROW(doors->ReadInteger("LastOpen"), std::exception);

    TempDir dir;
    const std::filesystem::path out = dir.Path() / "back.reg";
    r = Run({"reg", "export", "HKCU\\system\\currentcontrolset\\services\\bs2_ormeldooropener", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
#ifdef _WIN32
    // The registry lists values in its own order (Wine by name): the same keys and values.
    EXPECT_EQ(KeysWithValuesByName(ParseRegFile(FileBytes(out))), KeysWithValuesByName(ParseRegFile(original)));
#else
    EXPECT_EQ(FileBytes(out), original) << "values are listed as written";
#endif
}

TEST_F(DoorctlCommandTest, ExportNeedsConsentToReplaceAFile) {
    SeedSoft();
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "soft.reg";
    WriteFile(file, "keep me");

    Outcome r = Run({"reg", "export", "HKCU\\Soft", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("/y"));
    EXPECT_EQ(FileBytes(file), "keep me");

    r = Run({"reg", "export", "HKCU\\Soft", file.string()}, true, "n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FileBytes(file), "keep me");

    r = Run({"reg", "export", "HKCU\\Soft", file.string(), "/y"});
    EXPECT_EQ(r.status, 0) << r.err;
    const RegFile back = ParseRegFile(FileBytes(file));
    ASSERT_EQ(back.keys.size(), 4u);
    EXPECT_EQ(back.keys[0].path, "Soft");
    EXPECT_EQ(back.keys[1].path, "Soft\\A");
    EXPECT_EQ(back.keys[2].path, "Soft\\A\\Deep");
    EXPECT_EQ(back.keys[3].path, "Soft\\b");
#ifndef _WIN32
    // Owner-only, as the hive it copies.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    // Nothing of the temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    const std::filesystem::path missing = dir.Path() / "none.reg";
    EXPECT_EQ(Run({"reg", "export", "HKCU\\Nope", missing.string()}).err, kNotFound);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

struct ImportCase {
    const char* label;
    std::string bytes;
    std::string name;  // value under Soft read back as text
    std::string text;
};

class DoorctlImportTest : public DoorctlCommandTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(DoorctlImportTest, StoresText) {
    const ImportCase& c = GetParam();
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "in.reg";
    WriteFile(file, c.bytes);
    const Outcome r = Run({"reg", "import", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Key("Soft", false)->ReadString(c.name), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoorctlImportTest,
    ::testing::Values(
        ImportCase{"utf8", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Soft]\n\"N\"=\"Sala \xC3\x91\"\n",
                   "N", "Sala \xC3\x91"},
        ImportCase{"utf8_bom", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n[HKCU\\Soft]\r\n@=\"d\"\r\n", "", "d"},
        ImportCase{"regedit4_ansi", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Soft]\r\n\"N\"=\"Sala \xD1\"\r\n", "N",
                   "Sala \xC3\x91"},
        ImportCase{"regedit4_expand", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Soft]\r\n\"E\"=hex(2):25,41,25,00\r\n", "E",
                   "%A%"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(DoorctlCommandTest, ImportDeletesValuesAndKeys) {
    SeedSoft();
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "del.reg";
    WriteFile(file,
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[-HKEY_CURRENT_USER\\Soft\\A]\r\n\r\n"
              "[-HKEY_CURRENT_USER\\Soft\\NeverThere]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Soft]\r\n"
              "\"IP\"=-\r\n"
              "@=-\r\n"
              "\"NeverThere\"=-\r\n");
    const Outcome r = Run({"reg", "import", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(KeyExists("Soft\\A"));
    EXPECT_FALSE(KeyExists("Soft\\A\\Deep"));
    auto soft = Key("Soft", false);
    EXPECT_FALSE(soft->ValueExists("IP"));
    EXPECT_FALSE(soft->ValueExists(""));
    EXPECT_EQ(soft->ReadInteger("Left"), -8);
}

// A bad line late in the file: the error names it and nothing before it was applied.
TEST_F(DoorctlCommandTest, MalformedImportChangesNothing) {
    SeedSoft();
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "bad.reg";
    WriteFile(file, Utf16LeBytes(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                 u"[-HKEY_CURRENT_USER\\Soft\\A]\r\n\r\n"
                                 u"[HKEY_CURRENT_USER\\Soft]\r\n"
                                 u"\"IP\"=\"10.9.9.9\"\r\n"
                                 u"\"New\"=dword:00000001\r\n"
                                 u"\"Bad\"=dword:xyz\r\n"));
    const Outcome r = Run({"reg", "import", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("line 8: dword: needs 1 to 8 hex digits."));
    EXPECT_THAT(r.err, HasSubstr(file.string()));
    EXPECT_THAT(r.err, HasSubstr("Nothing was imported."));
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_TRUE(KeyExists("Soft\\A\\Deep"));
    auto soft = Key("Soft", false);
    EXPECT_EQ(soft->ReadString("IP"), "10.0.0.7");
    EXPECT_FALSE(soft->ValueExists("New"));

    const Outcome missing = Run({"reg", "import", (dir.Path() / "none.reg").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("Can't open"));
}

// A key name over the 255-character limit further down the file: refused before the first change,
// so the deletion and the value above it are not applied either.
TEST_F(DoorctlCommandTest, ImportOfAFileWithAnOverlongKeyNameChangesNothing) {
    SeedSoft();
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "long.reg";
    WriteFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[-HKEY_CURRENT_USER\\Soft\\A]\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Soft]\r\n"
                    "\"IP\"=\"10.9.9.9\"\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Soft\\" + std::string(300, 'k') + "]\r\n"
                    "\"x\"=\"y\"\r\n");
    const Outcome r = Run({"reg", "import", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("line 8: "));
    EXPECT_THAT(r.err, HasSubstr("Nothing was imported."));
    EXPECT_TRUE(KeyExists("Soft\\A\\Deep"));
    EXPECT_EQ(Key("Soft", false)->ReadString("IP"), "10.0.0.7");
}

TEST_F(DoorctlCommandTest, HelpVersionAndUnknownCommands) {
    Outcome r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "doorctl " + DoorctlVersion() + "\n");
    EXPECT_EQ(DoorctlVersion(), DOORCTL_EXPECTED_VERSION);

    r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* op : {"reg query", "reg add", "reg delete", "reg export", "reg import"})
        EXPECT_THAT(r.out, HasSubstr(op));

    r = Run({"reg", "export", "/?"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("doorctl reg export KEY FILE [/y]"));

    r = Run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("Usage:"));

    r = Run({"regedit"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("Unknown command 'regedit'"));

    r = Run({"reg", "add", "HKCU\\A", "/v", "x", "/t", "REG_BINARY"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ERROR: Unsupported type 'REG_BINARY': /t takes REG_SZ or REG_DWORD.\n"
                     "Type \"doorctl reg add /?\" for usage.\n");
    EXPECT_FALSE(KeyExists("A"));
}

}  // namespace
