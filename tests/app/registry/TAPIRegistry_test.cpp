// TAPIRegistry: the settings folder, the class operations' failure behaviour and messages, and
// hive files it must refuse without changing a byte.

#include "app/TAPIRegistry.h"

#include "app/Parameters.h"
#include "platform/base/Exception.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempHive.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {
const std::string kFolder = "BS2_OrmelDoorOpener";
// The leading backslash is part of the expected error messages, but CurrentPath() reports the key
// without it, so that comparison uses substr(1).
const std::string kFolderPath = "\\SYSTEM\\CurrentControlSet\\Services\\BS2_OrmelDoorOpener";
const std::string kOpenError = "Error opening \\SYSTEM\\CurrentControlSet\\Services\\BS2_OrmelDoorOpener";

// The outcome of a call: its result as text, or "!" + the message it failed with.
std::string Outcome(const std::function<std::string()>& call) {
    // Only an Exception gives "!" followed directly by its message. Another std::exception gets
    // extra words in between, so a test that expects a plain message also fails when the type is
    // wrong.
    try {
        return call();
    } catch (const Exception& e) {
        return "!" + e.Message();
    } catch (const std::exception& e) {
        return std::string("!(not the plain error) ") + e.what();
    }
}
std::string Text(bool b) { return b ? "true" : "false"; }

// GoogleTest builds a new fixture object for each test, so hive_ exists before SetUp runs and
// lasts until the test body has ended.
class TAPIRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", "x"); }
    // Asks through TRegistry because reads through TAPIRegistry create the folder and would spoil
    // the answer.
    static bool FolderExists(const std::string& path = kFolderPath) { return TRegistry().KeyExists(path); }
    // Stores a value of any type in the folder, bypassing the class operations.
    static void Store(const std::string& name, const RegRawValue& value) {
        TRegistry reg;
        // Passing true creates the folder when it is missing. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(reg.OpenKey(kFolderPath, true));
        reg.WriteRaw(name, value);
    }
    TempHive hive_;
};

TEST_F(TAPIRegistryTest, FirstReadCreatesTheFolder) {
    // Without this check, a folder that was already there would let the test pass without the read
    // creating anything.
    ASSERT_FALSE(FolderExists());
    EXPECT_EQ(TAPIRegistry::GetString(kFolder, "App_Ormel_IP_0"), "");
    EXPECT_TRUE(FolderExists());

    // A second hive, so that the folder made by GetString above cannot satisfy the last check.
    TempHive fresh;
    TAPIRegistry reg(kFolder, true);
    EXPECT_EQ(reg.CurrentPath(), kFolderPath.substr(1));
    // The instance read reports a missing value in other words than the class operation
    // GetInteger, whose message ends in "integer don't exists."
    EXPECT_EQ(Outcome([&] { return std::to_string(reg.ReadInteger("Left")); }), "!Failed to get data for 'Left'");
    EXPECT_TRUE(FolderExists()) << "even a failing first integer read leaves the folder made";
}

TEST_F(TAPIRegistryTest, ConstructorWithoutCreateOnAMissingFolder) {
    // If the constructor did not throw, the lambda would return an empty text and the comparison
    // would fail.
    EXPECT_EQ(Outcome([] { TAPIRegistry reg(kFolder, false); return std::string(); }), "!" + kOpenError);
    EXPECT_FALSE(FolderExists()) << "nothing was created";
    // The write creates the folder, after which the same constructor call that failed above
    // succeeds.
    TAPIRegistry::SetString(kFolder, "v", "x");
    TAPIRegistry reg(kFolder, false);
    EXPECT_EQ(reg.ReadString("v"), "x");
}

TEST_F(TAPIRegistryTest, TheInstanceReadsAndWrites) {
    TAPIRegistry reg(kFolder, true);
    reg.WriteString("Name", "Front door");
    reg.WriteInteger("Relay", 2);
    reg.WriteBool("Flag", true);
    // The names are read in another case than they were written in, so the lookup must ignore
    // case.
    EXPECT_EQ(reg.ReadString("name"), "Front door");
    EXPECT_EQ(reg.ReadInteger("RELAY"), 2);
    EXPECT_TRUE(reg.ReadBool("flag"));
    EXPECT_TRUE(reg.DeleteValue("Name"));
}

TEST_F(TAPIRegistryTest, AFolderNameWithABackslashOpensADeeperKey) {
    TAPIRegistry::SetInteger(kFolder + "\\Doors", "Count", 3);
    EXPECT_TRUE(FolderExists(kFolderPath + "\\Doors"));
    TRegistry folder;
    ASSERT_TRUE(folder.OpenKey(kFolderPath, false));
    EXPECT_FALSE(folder.ValueExists("Count")) << "the value lives in the deeper key only";
    EXPECT_EQ(TAPIRegistry::GetInteger(kFolder + "\\Doors", "Count"), 3);
    // The message names the whole path down to the missing key, not just the folder above it.
    EXPECT_EQ(Outcome([] { TAPIRegistry reg(kFolder + "\\Missing", false); return std::string(); }),
              "!" + kOpenError + "\\Missing");
}

// Each class operation against a missing value, a text value and an integer value.
TEST_F(TAPIRegistryTest, ClassReadsByStoredValue) {
    // The last four members are the expected outcomes for the four states that the loop below sets
    // up, in the same order.
    struct Case {
        const char* what;
        std::function<std::string()> call;
        std::string missing, text, integer, zero;
    };
    // GetBool turns a missing value and a text into false, while GetBoolExcept fails with a
    // different message for each. GetInteger uses one message for both. Any non-zero number counts
    // as true, here 42.
    const Case cases[] = {
        {"GetString", [] { return TAPIRegistry::GetString(kFolder, "Left"); }, "", "abc",
         "!Invalid data type for 'Left'", "!Invalid data type for 'Left'"},
        {"GetInteger", [] { return std::to_string(TAPIRegistry::GetInteger(kFolder, "Left")); },
         "!\"Left\" integer don't exists.", "!\"Left\" integer don't exists.", "42", "0"},
        {"GetBool", [] { return Text(TAPIRegistry::GetBool(kFolder, "Left")); }, "false", "false", "true", "false"},
        {"GetBoolExcept", [] { return Text(TAPIRegistry::GetBoolExcept(kFolder, "Left")); },
         "!Failed to get data for 'Left'", "!Invalid data type for 'Left'", "true", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the value name "Left", so this removes the 0 that the case before left
        // behind. After that each write replaces the value together with its type.
        TAPIRegistry::DelValue(kFolder, "Left");
        EXPECT_EQ(Outcome(c.call), c.missing) << "missing";
        TAPIRegistry::SetString(kFolder, "Left", "abc");
        EXPECT_EQ(Outcome(c.call), c.text) << "text";
        TAPIRegistry::SetInteger(kFolder, "Left", 42);
        EXPECT_EQ(Outcome(c.call), c.integer) << "integer";
        // SetBool stores false as the integer 0, which is why GetInteger is expected to return "0"
        // here.
        TAPIRegistry::SetBool(kFolder, "Left", false);
        EXPECT_EQ(Outcome(c.call), c.zero) << "zero";
    }
}

TEST_F(TAPIRegistryTest, ClassWritesStoreTheirKinds) {
    TAPIRegistry::SetString(kFolder, "Empty", "");
    TAPIRegistry::SetInteger(kFolder, "Number", -7);
    TAPIRegistry::SetBool(kFolder, "Yes", true);
    TAPIRegistry::SetBool(kFolder, "No", false);
    TRegistry reg;
    // Reads through a plain TRegistry to see the stored type and bytes instead of the converted
    // results.
    ASSERT_TRUE(reg.OpenKey(kFolderPath, false));
    ASSERT_TRUE(reg.ValueExists("Empty")) << "an empty text is a value, not a deletion";
    EXPECT_EQ(reg.ReadRaw("Empty")->type, REG_SZ);
    EXPECT_EQ(TAPIRegistry::GetString(kFolder, "Empty"), "");
    // -7 is 0xFFFFFFF9 in 32 bits, stored with the lowest byte first.
    EXPECT_EQ(reg.ReadRaw("Number")->data, (std::vector<std::uint8_t>{0xF9, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(reg.ReadRaw("Yes")->data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(reg.ReadRaw("No")->type, REG_DWORD);
    EXPECT_EQ(TAPIRegistry::GetInteger(kFolder, "Yes"), 1);

    TAPIRegistry::DelValue(kFolder, "Empty");
    // reg was opened before the deletion and still has to see it, so an open key may not answer
    // from old contents.
    EXPECT_FALSE(reg.ValueExists("Empty"));
    EXPECT_NO_THROW(TAPIRegistry::DelValue(kFolder, "Empty")) << "removing a missing value is no error";
    EXPECT_NO_THROW(TAPIRegistry::DelValue(kFolder + "\\New", "x")) << "and the folder is made as for a read";
    EXPECT_TRUE(FolderExists(kFolderPath + "\\New"));
}

TEST_F(TAPIRegistryTest, OtherValueTypesReadAsTheWrongType) {
    // Four bytes are as long as an integer value, so the stored type has to decide and not the
    // size.
    Store("Blob", RegRawValue{REG_BINARY, {1, 2, 3, 4}});
    Store("Big", RegRawValue{REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_EQ(Outcome([] { return TAPIRegistry::GetString(kFolder, "Blob"); }), "!Invalid data type for 'Blob'");
    EXPECT_EQ(Outcome([] { return Text(TAPIRegistry::GetBoolExcept(kFolder, "Big")); }), "!Invalid data type for 'Big'");
    // The stored number is 1, but GetBool gives false because the type is wrong, just as it does
    // for a text.
    EXPECT_FALSE(TAPIRegistry::GetBool(kFolder, "Big"));
}

#ifndef _WIN32
// sqlite3_open creates the file when it is missing. Closing the last connection also folds a
// write-ahead log back into the file, so a finished call leaves a single file behind.
void Sqlite(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Every class operation on a hive file that `make` writes must fail with `refusal` (GetBool and
// GetInteger included: an unusable hive is not a missing value) and leave the file, and the
// folder around it, exactly as they were.
void ExpectRefusedAndLeftAsItWas(const std::function<void(const std::filesystem::path&)>& make,
                                 const std::function<std::string(const std::filesystem::path&)>& refusal) {
    // Results are dropped, as only the failure counts. The operations run in turn on the same
    // file, so a write that got through would show in the byte comparison at the end.
    const std::function<void()> operations[] = {
        [] { TAPIRegistry reg(kFolder, true); },
        [] { TAPIRegistry::GetString(kFolder, "v"); },
        [] { TAPIRegistry::SetString(kFolder, "v", "x"); },
        [] { TAPIRegistry::GetInteger(kFolder, "v"); },
        [] { TAPIRegistry::SetInteger(kFolder, "v", 1); },
        [] { TAPIRegistry::GetBool(kFolder, "v"); },
        [] { TAPIRegistry::GetBoolExcept(kFolder, "v"); },
        [] { TAPIRegistry::SetBool(kFolder, "v", true); },
        [] { TAPIRegistry::DelValue(kFolder, "v"); },
    };
    TempHive hive;
    make(hive.File());
    // Taken after make has closed the file and before the first operation. An empty result would
    // make the later comparison worthless, so the test stops in that case.
    const std::string before = FileBytes(hive.File());
    ASSERT_FALSE(before.empty());
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        EXPECT_EQ(Outcome([&] { operations[i](); return std::string(); }), "!" + refusal(hive.File()))
            << "operation " << i;
    }
    // Comparing to a bool keeps the binary contents out of the failure output.
    EXPECT_EQ(FileBytes(hive.File()) == before, true) << "the file changed";
    // SQLite may put journal, -wal or -shm files beside a database it opens, so the folder must
    // hold the hive file and nothing else.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(hive.Dir()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"hkcu.db"}) << "files were left beside it";
}

// The store's own message first, then the reason, naming the hive file.
std::string NotAHive(const std::filesystem::path& file) { return kOpenError + ": " + file.string() + " is not a settings hive"; }
std::string NewerHive(const std::filesystem::path& file) {
    return kOpenError + ": " + file.string() + " is a settings hive of a newer version";
}
std::string DamagedError(const std::filesystem::path& file) {
    return kOpenError + ": The settings hive " + file.string() + " is damaged";
}

// Files that are not a hive of ours.
TEST_F(TAPIRegistryTest, AnUnusableHiveIsRefusedAndLeftAsItWas) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        std::function<std::string(const std::filesystem::path&)> refusal = NotAHive;
    };
    const Case cases[] = {
        {"plain text", [](const auto& f) { std::ofstream(f) << "Windows Registry Editor Version 5.00\r\n"; }},
        {"short binary", [](const auto& f) { std::ofstream(f, std::ios::binary) << std::string("SQLite format 3\0", 16); }},
        {"random bytes", [](const auto& f) {
             std::ofstream out(f, std::ios::binary);
             for (int i = 0; i < 8192; ++i) out.put(static_cast<char>((i * 7919) & 0xFF));
         }},
        {"foreign SQLite", [](const auto& f) { Sqlite(f, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine');"); }},
        {"foreign SQLite in WAL mode", [](const auto& f) {
             Sqlite(f, "PRAGMA journal_mode=WAL; CREATE TABLE keys(id); CREATE TABLE vals(key);");
         }},
        {"empty SQLite database", [](const auto& f) { Sqlite(f, "CREATE TABLE t(x); DROP TABLE t;"); }},
        {"another application id", [](const auto& f) {
             Sqlite(f, "PRAGMA application_id=1; PRAGMA user_version=1; CREATE TABLE keys(id); CREATE TABLE vals(key);");
         }},
        {"newer schema version", [](const auto& f) {
             Sqlite(f, "PRAGMA application_id=1262637874; PRAGMA user_version=2;"
                       " CREATE TABLE keys(id); CREATE TABLE vals(key); CREATE TABLE more(x);");
         }, NewerHive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefusedAndLeftAsItWas(c.make, c.refusal);
    }
}

// A hive of ours that is damaged: refused for reads and writes alike with a message naming the
// file, never half-used (a write into an undamaged page would otherwise succeed).
TEST_F(TAPIRegistryTest, ADamagedHiveIsRefusedAndLeftAsItWas) {
    // A real hive with some settings, folded into its main file so that a copy holds them all.
    std::string real;
    {
        TempHive source;
        for (int i = 0; i < 40; ++i) TAPIRegistry::SetString(kFolder, "App_Ormel_IP_" + std::to_string(i), "192.0.2.1");
        TAPIRegistry::SetInteger(kFolder, "Left", -8);
        Sqlite(source.File(), "PRAGMA wal_checkpoint(TRUNCATE)");
        real = FileBytes(source.File());
    }
    const std::size_t pageSize = 256u * static_cast<unsigned char>(real[16]) + static_cast<unsigned char>(real[17]);
    ASSERT_GE(pageSize, 512u);
    const std::size_t pages = real.size() / pageSize;
    ASSERT_GE(pages, 4u);
    // Flipped bits in the b-tree header of every page (page 1's starts after the file header).
    for (std::size_t page = 0; page < pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const std::size_t at = page * pageSize + (page == 0 ? 100 : 0);
        ExpectRefusedAndLeftAsItWas(
            [&](const auto& f) {
                std::string copy = real;
                for (std::size_t i = at; i < at + 8; ++i) copy[i] = static_cast<char>(copy[i] ^ 0x5A);
                std::ofstream(f, std::ios::binary) << copy;
            },
            DamagedError);
    }
    ExpectRefusedAndLeftAsItWas(
        [](const auto& f) { Sqlite(f, "PRAGMA application_id=1262637874; PRAGMA user_version=1; CREATE TABLE other(x);"); },
        DamagedError);
}

// What keeps the store from being used is said after the store's own message, naming the file.
TEST_F(TAPIRegistryTest, AStoreThatCantBeUsedSaysWhy) {
    struct Case {
        const char* what;
        // Makes the obstacle and gives the hive path to point the store at.
        std::function<std::filesystem::path(const std::filesystem::path& dir)> make;
        std::function<std::string(const std::filesystem::path& hive)> refusal;
    };
    const Case cases[] = {
        {"below a plain file",
         [](const auto& dir) {
             std::ofstream(dir / "blocker") << "x";
             return dir / "blocker" / "hkcu.db";
         },
         [](const auto& f) { return kOpenError + ": can't create the settings hive " + f.string() + ": Not a directory"; }},
        {"a folder on the way below a plain file",
         [](const auto& dir) {
             std::ofstream(dir / "blocker") << "x";
             return dir / "blocker" / "deeper" / "hkcu.db";
         },
         [](const auto& f) {
             return kOpenError + ": can't create the settings hive " + f.string() + ": can't create the folder " +
                    f.parent_path().string() + ": Not a directory";
         }},
        {"a link to an empty file",
         [](const auto& dir) {
             std::ofstream(dir / "elsewhere");
             std::filesystem::create_symlink(dir / "elsewhere", dir / "hkcu.db");
             return dir / "hkcu.db";
         },
         [](const auto& f) { return kOpenError + ": The settings hive " + f.string() + " is a symbolic link, which is never followed"; }},
        {"a folder in its place",
         [](const auto& dir) {
             std::filesystem::create_directory(dir / "hkcu.db");
             return dir / "hkcu.db";
         },
         [](const auto& f) { return kOpenError + ": The settings hive " + f.string() + " is not a plain file"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHive restore;  // BS2_REGISTRY comes back afterwards
        TempDir dir;
        const std::filesystem::path file = c.make(dir.Path());
        setenv("BS2_REGISTRY", file.c_str(), 1);
        EXPECT_EQ(Outcome([] { return TAPIRegistry::GetString(kFolder, "v"); }), "!" + c.refusal(file));
        EXPECT_EQ(Outcome([] { TAPIRegistry::SetString(kFolder, "v", "x"); return std::string(); }), "!" + c.refusal(file));
    }
}

// A hive of ours in a folder its user can't write: SQLite can't make the -shm file it needs, and
// the message says so instead of calling the hive foreign. Run by a user without root's rights (a
// child process gives them up when the tests run as root).
TEST_F(TAPIRegistryTest, AHiveInAReadOnlyFolderSaysSo) {
    TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);  // the child's user may enter
    const std::filesystem::path folder = dir.Path() / "settings";
    const std::filesystem::path file = folder / "hkcu.db";
    const std::filesystem::path report = dir.Path() / "report";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(3);
        std::string outcome;
        if (mkdir(folder.c_str(), 0700) != 0) _exit(4);
        setenv("BS2_REGISTRY", file.c_str(), 1);
        TAPIRegistry::SetString(kFolder, "v", "kept");
        setenv("BS2_REGISTRY", (dir.Path() / "other.db").c_str(), 1);  // lets go of the hive
        TAPIRegistry::GetString(kFolder, "v");
        if (chmod(folder.c_str(), 0500) != 0) _exit(5);
        setenv("BS2_REGISTRY", file.c_str(), 1);
        outcome = Outcome([] { return TAPIRegistry::GetString(kFolder, "v"); });
        std::ofstream(report) << outcome;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(FileBytes(report), "!" + kOpenError + ": can't read the settings hive " + file.string() +
                                     ": attempt to write a readonly database (its folder " + folder.string() +
                                     " is read-only)");
    chmod(folder.c_str(), 0700);
}
#endif  // a hive file exists off Windows only
}  // namespace
