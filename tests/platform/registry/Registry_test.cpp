// TRegistry over a private hive: typed values and their stored bytes, reads of the wrong type,
// names and paths, access rights, deletion, reopening and transactions.

#include "platform/registry/Registry.h"

#include "tests/support/TempHive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace {
// prefix + decimal i. (Built by appending: GCC 12 at -O2 warns falsely on "literal" + string.)
template <class Index>
std::string Indexed(const char* prefix, Index i) {
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

#ifdef _WIN32
// The real registry: a key opened before the hive was switched stays in the hive it was opened in.
constexpr bool kOpenKeysFollowTheHive = false;
#else
// The hive file: a key opened in the previous file reads as empty and refuses writes.
constexpr bool kOpenKeysFollowTheHive = true;
#endif

// The outcome of a call: its result as text, or "!" + the message it failed with.
std::string Outcome(const std::function<std::string()>& call) {
    // Success and failure both become one string, so a table can hold either outcome. A call with
    // no result returns an empty string, so "" means it went through, while a missing integer
    // gives "!Failed to get data for 'v'". Only exceptions derived from std::exception are turned
    // into text.
    try {
        return call();
    } catch (const std::exception& e) {
        return std::string("!") + e.what();
    }
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own hive_
// and with reg_ open, with full default rights, on \Software\Test.
class RegistryTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on the key
    // being open.
    void SetUp() override { ASSERT_TRUE(reg_.OpenKey("\\Software\\Test", true)); }
    // The order of the two members matters: hive_ is built before reg_ and destroyed after it, so
    // reg_ never outlives the hive it works on.
    TempHive hive_;
    TRegistry reg_;
};

// All cases write the same value "v" one after another, so a write must also replace the type left
// by the case before: the fourth turns a REG_SZ into a REG_DWORD.
TEST_F(RegistryTest, TypedWritesStoreTheWindowsDataFormat) {
    struct Case {
        std::function<void(TRegistry&)> write;
        std::uint32_t type;
        Bytes data;
    };
    // Text goes in as UTF-8 and is stored as little-endian UTF-16 with a two-byte terminator, even
    // when empty. U+1D11E less 0x10000 is 0xD11E; its upper bits 0x34 give the unit 0xD834 and its
    // low ten bits 0x11E give 0xDD1E, hence the bytes 34 D8 1E DD. Integers are four bytes, lowest
    // first: -2 is 0xFFFFFFFE, so FE comes first.
    const Case cases[] = {
        {[](TRegistry& r) { r.WriteString("v", "Ab"); }, REG_SZ, {'A', 0, 'b', 0, 0, 0}},
        {[](TRegistry& r) { r.WriteString("v", ""); }, REG_SZ, {0, 0}},
        {[](TRegistry& r) { r.WriteString("v", "\xC3\xA9\xF0\x9D\x84\x9E"); },  // é, U+1D11E
         REG_SZ, {0xE9, 0, 0x34, 0xD8, 0x1E, 0xDD, 0, 0}},
        {[](TRegistry& r) { r.WriteInteger("v", -2); }, REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}},
        {[](TRegistry& r) { r.WriteInteger("v", 0x12345678); }, REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {[](TRegistry& r) { r.WriteBool("v", true); }, REG_DWORD, {1, 0, 0, 0}},
        {[](TRegistry& r) { r.WriteBool("v", false); }, REG_DWORD, {0, 0, 0, 0}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        cases[i].write(reg_);
        const auto raw = reg_.ReadRaw("v");
        // This has to be fatal, because the next lines dereference the optional.
        ASSERT_TRUE(raw.has_value());
        EXPECT_EQ(raw->type, cases[i].type);
        EXPECT_EQ(raw->data, cases[i].data);
    }
}

TEST_F(RegistryTest, TypedValuesReadBackInAFreshInstance) {
    // The texts cover the empty string and UTF-8 sequences of one to four bytes; the four-byte one
    // needs a surrogate pair in the hive.
    const std::string texts[] = {"", "abc", "caf\xC3\xA9 \xE2\x82\xAC", "\xF0\x9D\x84\x9E", "10.0.0.1"};
    // A REG_DWORD has no sign of its own, so the negative numbers and both limits check that all
    // 32 bits come back as the same signed integer.
    const std::int32_t numbers[] = {INT32_MIN, -1, 0, 1, INT32_MAX};
    for (std::size_t i = 0; i < std::size(texts); ++i) reg_.WriteString(Indexed("t", i), texts[i]);
    for (std::size_t i = 0; i < std::size(numbers); ++i) reg_.WriteInteger(Indexed("n", i), numbers[i]);

    TRegistry again;
    ASSERT_TRUE(again.OpenKey("\\Software\\Test", false));
    for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(again.ReadString(Indexed("t", i)), texts[i]);
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        EXPECT_EQ(again.ReadInteger(Indexed("n", i)), numbers[i]);
        EXPECT_EQ(again.ReadBool(Indexed("n", i)), numbers[i] != 0) << "non-zero is true";
    }
}

// What each typed read makes of a stored value, whatever its type and bytes.
TEST_F(RegistryTest, ReadsByStoredTypeAndData) {
    struct Case {
        const char* what;
        std::optional<RegRawValue> stored;  // nullopt: no such value
        std::string asString, asInteger, asBool;
    };
    const std::string getError = "!Failed to get data for 'v'";
    const std::string typeError = "!Invalid data type for 'v'";
    const Case cases[] = {
        {"missing", std::nullopt, "", getError, getError},
        {"text", RegRawValue{REG_SZ, {'1', 0, '2', 0, 0, 0}}, "12", typeError, typeError},
        {"expandable text", RegRawValue{REG_EXPAND_SZ, {'%', 0, 'P', 0, '%', 0, 0, 0}}, "%P%", typeError, typeError},
        {"text cut at its first NUL", RegRawValue{REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}}, "a", typeError, typeError},
        {"text without terminator", RegRawValue{REG_SZ, {'a', 0, 'b', 0}}, "ab", typeError, typeError},
        {"text with an odd byte", RegRawValue{REG_SZ, {'a', 0, 'b'}}, "a", typeError, typeError},
        {"text of zero bytes", RegRawValue{REG_SZ, {}}, "", typeError, typeError},
        {"binary of zero bytes", RegRawValue{REG_BINARY, {}}, "", typeError, typeError},
        {"binary", RegRawValue{REG_BINARY, {1, 0, 0, 0}}, typeError, typeError, typeError},
        {"multi-string", RegRawValue{REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}}, typeError, typeError, typeError},
        {"qword", RegRawValue{REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}}, typeError, typeError, typeError},
        {"big-endian dword", RegRawValue{REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}}, typeError, typeError, typeError},
        {"dword", RegRawValue{REG_DWORD, {7, 0, 0, 0}}, typeError, "7", "1"},
        {"dword zero", RegRawValue{REG_DWORD, {0, 0, 0, 0}}, typeError, "0", "0"},
        {"dword of two bytes", RegRawValue{REG_DWORD, {7, 0}}, typeError, getError, getError},
        {"dword of eight bytes", RegRawValue{REG_DWORD, {7, 0, 0, 0, 0, 0, 0, 0}}, typeError, getError, getError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg_.DeleteValue("v");
        if (c.stored) reg_.WriteRaw("v", *c.stored);
        EXPECT_EQ(Outcome([&] { return reg_.ReadString("v"); }), c.asString);
        EXPECT_EQ(Outcome([&] { return std::to_string(reg_.ReadInteger("v")); }), c.asInteger);
        // Where ReadInteger fails, the non-throwing read gives nothing; elsewhere the same integer.
        const std::optional<std::int32_t> ifStored = reg_.ReadIntegerIfStored("v");
        EXPECT_EQ(ifStored ? std::to_string(*ifStored) : "!", c.asInteger.front() == '!' ? "!" : c.asInteger);
        EXPECT_EQ(Outcome([&] { return std::to_string(reg_.ReadBool("v")); }), c.asBool);
        EXPECT_EQ(reg_.ValueExists("v"), c.stored.has_value());

        // Read together with others, or with every value of the key: the same bytes, and the
        // same readings of them.
        const auto together = reg_.ReadRawValues({"missing", "V"});
        ASSERT_EQ(together.size(), 2u);
        EXPECT_FALSE(together[0]);
        ASSERT_EQ(together[1].has_value(), c.stored.has_value());
        std::optional<RegRawValue> visited;
        int values = 0;
        reg_.ForEachValue([&](std::string_view name, const RegValueView& value) {
            ++values;
            if (name == "v") visited = RegRawValue{value.type, Bytes(value.data, value.data + value.size)};
        });
        EXPECT_EQ(values, c.stored ? 1 : 0);
        ASSERT_EQ(visited.has_value(), c.stored.has_value());
        if (const auto alone = reg_.ReadRaw("v")) {  // as the registry gives it back (Wine ends a text)
            EXPECT_EQ(together[1]->type, alone->type);
            EXPECT_EQ(together[1]->data, alone->data);
            EXPECT_EQ(visited->type, alone->type);
            EXPECT_EQ(visited->data, alone->data);
        }
        const RegValueView view = visited ? ViewOf(*visited) : RegValueView{};
        const RegValueView* found = visited ? &view : nullptr;
        EXPECT_EQ(Outcome([&] { return RegistryTextOf(found, "v"); }), c.asString);
        EXPECT_EQ(Outcome([&] { return std::to_string(RegistryIntegerOf(found, "v")); }), c.asInteger);
        EXPECT_EQ(reg_.ReadIntegerIfStored("v"), RegistryIntegerIfStoredOf(found));
    }
}

// Type numbers are kept as full 32-bit values, including ones without a REG_ name in this table,
// and a value with no data must come back as present but empty, not as missing.
TEST_F(RegistryTest, OtherValueTypesKeepTheirTypeAndBytes) {
    const RegRawValue values[] = {
        {REG_NONE, {}}, {REG_BINARY, {0, 1, 0xFF}}, {REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}}, {0x2A, {9}}, {0xFFFFFFFFu, {1, 2}},
    };
    for (std::size_t i = 0; i < std::size(values); ++i) reg_.WriteRaw(Indexed("raw", i), values[i]);
    TRegistry again;
    ASSERT_TRUE(again.OpenKey("\\Software\\Test", false));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        // Written as "raw0" and looked up as "RAW0", so raw reads are shown to ignore case as
        // well.
        const auto raw = again.ReadRaw(Indexed("RAW", i));
        ASSERT_TRUE(raw.has_value()) << i;
        EXPECT_EQ(raw->type, values[i].type) << i;
        EXPECT_EQ(raw->data, values[i].data) << i;
    }
}

TEST_F(RegistryTest, ValueNamesIgnoreCaseAndKeepTheFirstCase) {
    reg_.WriteString("DoorName", "a");
    // This finds the value written as "DoorName": the data is replaced, but the name keeps its
    // first spelling, as the list below shows.
    reg_.WriteString("DOORNAME", "b");
    reg_.WriteInteger("\xC3\x84rger", 1);  // Ärger
    reg_.WriteInteger("\xC3\xA4RGER", 2);  // äRGER
    reg_.WriteString("", "default");       // the key's unnamed value
    EXPECT_EQ(reg_.ReadString("doorname"), "b");
    // A third spelling, with a capital umlaut and capitals after it, still finds the same value;
    // folding has to cover more than ASCII.
    EXPECT_EQ(reg_.ReadInteger("\xC3\x84RGER"), 2);
    EXPECT_EQ(reg_.ReadString(""), "default");
    // The order of the list is the registry's own (Windows and Wine differ): only the names count.
    EXPECT_THAT(reg_.GetValueNames(), UnorderedElementsAre("DoorName", "\xC3\x84rger", ""));
    EXPECT_TRUE(reg_.DeleteValue("DOORname"));
    // Two spellings never made two values, so one delete leaves nothing for a second to find.
    EXPECT_FALSE(reg_.DeleteValue("doorname")) << "already gone";
    EXPECT_EQ(reg_.ReadString("DoorName"), "");
    EXPECT_THAT(reg_.GetValueNames(), UnorderedElementsAre("\xC3\x84rger", ""));
}

TEST_F(RegistryTest, KeyPathsIgnoreCaseAndKeepTheFirstCase) {
    TRegistry r;
    // SetUp has already made Software and Test, so only Doors is new here. The existing keys are
    // found despite the other case and are not renamed.
    ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\test\\Doors", true));
    r.WriteInteger("x", 5);
    ASSERT_TRUE(r.OpenKey("\\software", false));
    // ElementsAre demands exactly this one name, so a second key spelled "test" would fail the
    // check just as a renamed one would.
    EXPECT_THAT(r.GetKeyNames(), ElementsAre("Test"));
    ASSERT_TRUE(r.OpenKey("\\Software\\TEST", false));
    EXPECT_THAT(r.GetKeyNames(), ElementsAre("Doors"));
    ASSERT_TRUE(r.OpenKey("\\software\\TEST\\dOORS", false));
    EXPECT_EQ(r.ReadInteger("X"), 5);
    // A lone backslash opens the root itself, whose only child is the Software key made by SetUp.
    ASSERT_TRUE(r.OpenKey("\\", false));
    EXPECT_THAT(r.GetKeyNames(), ElementsAre("Software"));
}

TEST_F(RegistryTest, KeyPathRules) {
    struct Case {
        const char* what;
        const char* first;  // opened first (created), or nullptr for no open key
        std::string path;
        bool canCreate;
        bool opens;
        const char* currentPath;  // after the second open
    };
    // The rows share one hive, so keys made by earlier rows are still there for later ones. A row
    // that expects a missing key must therefore use a name that no other row creates.
    const Case cases[] = {
        {"leading backslash is below the root", "\\A\\B", "\\C", true, true, "C"},
        {"relative is below the open key", "\\A", "B\\C", true, true, "A\\B\\C"},
        {"relative without an open key is below the root", nullptr, "D\\E", true, true, "D\\E"},
        {"empty relative path is the open key", "\\A", "", false, true, "A"},
        {"trailing backslash is ignored", nullptr, "\\A\\F\\", true, true, "A\\F"},
        {"missing key without create", "\\A", "\\Missing", false, false, "A"},
        {"empty name inside the path", "\\A", "\\A\\\\B", true, false, "A"},
        {"name of 256 characters", "\\A", "\\" + std::string(256, 'n'), true, false, "A"},
    };
    // The leading backslash is not part of the name, so this is a name of exactly 255 characters,
    // one less than the row above that must fail.
    const std::string longest = "\\" + std::string(255, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRegistry r;
        if (c.first) {
            ASSERT_TRUE(r.OpenKey(c.first, true));
        }
        EXPECT_EQ(r.OpenKey(c.path, c.canCreate), c.opens);
        // A failed open leaves the key that was open before in place, which is why the failing
        // rows still expect "A".
        EXPECT_EQ(r.CurrentPath(), c.currentPath);
        if (c.opens) {
            // CurrentPath gives the path without its leading backslash. It is put back here
            // because the path would otherwise be taken as relative to the key just opened: "C"
            // would be looked up as C\C.
            EXPECT_TRUE(r.KeyExists(std::string("\\") + c.currentPath));
        }
    }
    TRegistry r;
    EXPECT_FALSE(r.KeyExists("\\Missing")) << "a failed open without create makes nothing";
    EXPECT_TRUE(r.OpenKey(longest, true)) << "255 characters is the longest name";
}

TEST_F(RegistryTest, AccessRightsOfTheInstance) {
    reg_.WriteString("v", "kept");
    TRegistry readOnly(KEY_READ);
    ASSERT_TRUE(readOnly.OpenKey("\\Software\\Test", true));
    EXPECT_EQ(Outcome([&] { readOnly.WriteString("v", "changed"); return std::string(); }),
              "!Failed to set data for 'v'");
    EXPECT_EQ(Outcome([&] { readOnly.WriteInteger("n", 1); return std::string(); }), "!Failed to set data for 'n'");
    EXPECT_FALSE(readOnly.DeleteValue("v"));
    EXPECT_EQ(readOnly.ReadString("v"), "kept");

    TRegistry writeOnly(KEY_WRITE);
    ASSERT_TRUE(writeOnly.OpenKey("\\Software\\Test", false));
    writeOnly.WriteString("w", "x");
    EXPECT_FALSE(writeOnly.ValueExists("v")) << "no right to query values";
    EXPECT_FALSE(writeOnly.ReadRawValues({"v", "w"}).at(1));
    int visited = 0;
    writeOnly.ForEachValue([&](std::string_view, const RegValueView&) { ++visited; });
    EXPECT_EQ(visited, 0);
    EXPECT_EQ(reg_.ReadString("w"), "x");
}

TEST_F(RegistryTest, WithoutAnOpenKey) {
    TRegistry none;
    EXPECT_FALSE(none.HasCurrentKey());
    // Without an open key a text read gives the same "" as for a missing value, while the integer
    // read below throws.
    EXPECT_EQ(none.ReadString("v"), "");
    EXPECT_EQ(Outcome([&] { return std::to_string(none.ReadInteger("v")); }), "!Failed to get data for 'v'");
    EXPECT_EQ(Outcome([&] { none.WriteString("v", "x"); return std::string(); }), "!Failed to set data for 'v'");
    EXPECT_FALSE(none.DeleteValue("v"));
    // Closing a key must bring an instance that had one to the same state as an instance that
    // never opened any.
    reg_.CloseKey();
    EXPECT_FALSE(reg_.HasCurrentKey());
    EXPECT_EQ(Outcome([&] { reg_.WriteBool("b", true); return std::string(); }), "!Failed to set data for 'b'");
}

TEST_F(RegistryTest, OnlyTheCurrentUsersHiveIsBacked) {
    TRegistry r;
#ifndef _WIN32
    // On Windows every root is the real one, and a test never writes outside its own key.
    r.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(r.OpenKey("\\Software\\Test", true));
#endif
    r.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(r.OpenKey("\\Software\\Test", false));
    // The root is already HKEY_CURRENT_USER at this point; setting it again still closes the key,
    // so callers have to reopen after every SetRootKey.
    r.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(r.HasCurrentKey()) << "setting the root closes the key";
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTree) {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\Software\\Test\\A\\B", true));
    r.WriteString("deep", "x");
    reg_.WriteString("top", "y");
    TRegistry other;
    ASSERT_TRUE(other.OpenKey("\\Software\\Keep", true));

    EXPECT_TRUE(other.DeleteKey("\\SOFTWARE\\test"));
    EXPECT_FALSE(other.KeyExists("\\Software\\Test\\A\\B"));
    EXPECT_FALSE(other.KeyExists("\\Software\\Test"));
    EXPECT_TRUE(other.KeyExists("\\Software\\Keep"));
    EXPECT_FALSE(other.DeleteKey("\\Software\\Test")) << "nothing left to delete";

    // Instances still open on the deleted keys neither see old values nor write into the void.
    EXPECT_EQ(r.ReadString("deep"), "");
    EXPECT_EQ(Outcome([&] { r.WriteString("deep", "z"); return std::string(); }), "!Failed to set data for 'deep'");
    ASSERT_TRUE(r.OpenKey("\\Software\\Test\\A\\B", true));
    EXPECT_TRUE(r.GetValueNames().empty()) << "a recreated key starts empty";
    r.WriteString("deep", "again");
    EXPECT_EQ(r.ReadString("deep"), "again");
    EXPECT_TRUE(other.KeyExists("\\Software\\Test\\A\\B")) << "made again by the open that creates";

    // Opened to create after it was deleted, a key this process had used is made again at its
    // first write, wherever it was deleted; the instance then holds on to it like any other.
    EXPECT_TRUE(other.DeleteKey("\\Software\\Test"));
    TRegistry late;
    ASSERT_TRUE(late.OpenKey("\\Software\\Test\\A\\B", true));
    late.WriteString("first", "1");
    EXPECT_TRUE(other.KeyExists("\\Software\\Test\\A\\B"));
    EXPECT_EQ(TRegistry().OpenKey("\\Software\\Test\\A\\B", false), true);
    EXPECT_TRUE(other.DeleteKey("\\Software\\Test"));
    EXPECT_EQ(Outcome([&] { late.WriteString("second", "2"); return std::string(); }),
              "!Failed to set data for 'second'") << "deleted under an instance that wrote: refused";

    // An open that creates promises the key even when nothing is written: it exists once the
    // instance lets go of it (closed, reopened elsewhere, destroyed), and a key below it opens.
    struct LettingGo {
        const char* name;
        std::function<void(std::unique_ptr<TRegistry>&)> end;
        const char* below;  // a key the end makes below the quiet one, or nullptr
    };
    const LettingGo endings[] = {
        {"close", [](auto& held) { held->CloseKey(); }, nullptr},
        {"reopen", [](auto& held) { EXPECT_TRUE(held->OpenKey("\\Software", false)); }, nullptr},
        {"destroy", [](auto& held) { held.reset(); }, nullptr},
        {"relative", [](auto& held) { EXPECT_TRUE(held->OpenKey("C", true)); }, "\\Software\\Test\\A\\B\\C"},
    };
    for (const LettingGo& ending : endings) {
        SCOPED_TRACE(ending.name);
        other.DeleteKey("\\Software\\Test");
        ASSERT_FALSE(other.KeyExists("\\Software\\Test"));
        auto quiet = std::make_unique<TRegistry>();
        ASSERT_TRUE(quiet->OpenKey("\\Software\\Test\\A\\B", true));
        ending.end(quiet);
        EXPECT_TRUE(other.KeyExists("\\Software\\Test\\A\\B"));
        if (ending.below) {
            EXPECT_TRUE(other.KeyExists(ending.below));
        }
    }

    EXPECT_FALSE(other.DeleteKey("\\")) << "the root is never deleted";
    EXPECT_FALSE(other.DeleteKey("")) << "nor the open key through an empty path";
    EXPECT_TRUE(other.KeyExists("\\Software\\Keep"));
}

TEST_F(RegistryTest, TheHiveFollowsTheConfiguredPath) {
    reg_.WriteString("v", "first hive");
    {
        TempHive second;
        TRegistry r;
        ASSERT_TRUE(r.OpenKey("\\Software\\Test", true));
        EXPECT_EQ(r.ReadString("v"), "") << "a new path is a new, empty hive";
        if (kOpenKeysFollowTheHive) {
            EXPECT_EQ(Outcome([&] { reg_.WriteString("v", "lost"); return std::string(); }),
                      "!Failed to set data for 'v'")
                << "a key opened in the first hive must not write into the second";
            EXPECT_EQ(reg_.ReadString("v"), "");
        } else {
            EXPECT_EQ(reg_.ReadString("v"), "first hive") << "the open key is still the first hive's";
        }
        r.WriteString("v", "second hive");
    }
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\Software\\Test", false));
    EXPECT_EQ(r.ReadString("v"), "first hive") << "the first hive is back, and untouched by the second";
}

#ifndef _WIN32  // only the hive file can be unreadable
TEST_F(RegistryTest, AnUnreadableHiveIsNoEmptyHive) {
    reg_.WriteString("v", "x");
    TempHive foreign;
    std::ofstream(foreign.File()) << "not a hive";
    EXPECT_EQ(Outcome([&] { return reg_.ReadString("v"); }), "!Failed to get data for 'v'");
    EXPECT_EQ(Outcome([&] { return std::to_string(reg_.ValueExists("v")); }), "!Failed to get data for 'v'");
    EXPECT_EQ(Outcome([&] { return std::to_string(reg_.DeleteValue("v")); }).substr(0, 25), "!Failed to delete value '");
    EXPECT_EQ(Outcome([&] { reg_.WriteString("v", "y"); return std::string(); }), "!Failed to set data for 'v'");
    EXPECT_EQ(Outcome([&] { return std::to_string(reg_.ReadRawValues({"v", "w"}).size()); }),
              "!Failed to get data for 'v'");
    EXPECT_EQ(Outcome([&] {
                  reg_.ForEachValue([](std::string_view, const RegValueView&) {});
                  return std::string();
              }).substr(0, 33),
              "!Failed to read the settings hive");
    TRegistry r;
    EXPECT_FALSE(r.OpenKey("\\Software\\Test", true));
    EXPECT_THROW(RegistryTransaction tx, std::exception);
}
#endif

TEST_F(RegistryTest, InstancesOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kWrites = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes t while the threads run.
        // The counter is captured by reference and outlives them, as all are joined before the
        // test ends.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kWrites; ++i) {
                // An exception that left the thread function would end the whole program through
                // std::terminate, so failures are caught and counted, and checked after the join.
                try {
                    TRegistry r;
                    if (!r.OpenKey(Indexed("\\Software\\Threads\\T", t), true)) throw std::runtime_error("open");
                    r.WriteInteger(Indexed("n", i), i);
                    if (r.ReadInteger(Indexed("N", i)) != i) throw std::runtime_error("read back");
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\Software\\Threads\\T3", false));
    // Thread 3 wrote n0 to n199 through 200 separate instances, so exactly 200 names means that
    // none was lost or entered twice.
    EXPECT_EQ(r.GetValueNames().size(), static_cast<std::size_t>(kWrites));
}

// A run of reads by one instance shares one read snapshot (from its second read on): every
// change this process makes through another instance, inside a transaction or outside, must
// still show at the next read.
TEST_F(RegistryTest, ARunOfReadsSeesThisProcessesChangesAtOnce) {
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKey("\\Software\\Test", false));
    // Two reads in a row, so that each check runs inside a snapshot.
    const auto read = [&](const char* name) {
        // No test step writes "other", so this read gives "" and its result doesn't matter; it
        // only makes the read that follows the second in a row.
        reader.ReadString("other");
        return Outcome([&] { return reader.ReadString(name); });
    };
    reg_.WriteString("v", "1");
    EXPECT_EQ(read("v"), "1");
    reg_.WriteString("v", "2");
    EXPECT_EQ(read("v"), "2");
    {
        RegistryTransaction tx;  // starts while the reader's snapshot is open
        reg_.WriteString("v", "3");
        // The write is not committed yet, but it was made by this process, so another instance
        // must see it already.
        EXPECT_EQ(read("v"), "3");
        tx.Commit();
    }
    EXPECT_EQ(read("v"), "3");
    {
        RegistryTransaction tx;
        reg_.WriteString("v", "4");
        // The reader has now seen a value that is about to be undone. The check after the block
        // makes sure that it goes back to "3" and does not hold on to "4".
        EXPECT_EQ(read("v"), "4");
    }  // rolled back
    EXPECT_EQ(read("v"), "3");

    EXPECT_TRUE(reg_.DeleteValue("v"));
    EXPECT_EQ(read("v"), "");
    reg_.WriteInteger("n", 7);
    // The helper reads text and would report a type error for an integer, so the pair of reads is
    // spelled out here.
    reader.ReadString("other");
    EXPECT_EQ(reader.ReadInteger("n"), 7);
    TRegistry root;
    ASSERT_TRUE(root.OpenKey("\\Software", false));
    // A path without a leading backslash is taken below the open key, so this deletes
    // \Software\Test, the key the reader has open.
    EXPECT_TRUE(root.DeleteKey("Test"));
    reader.ReadString("other");
    EXPECT_FALSE(reader.ValueExists("n"));
}

TEST_F(RegistryTest, TransactionAppliesAllOrNothing) {
    {
        RegistryTransaction tx;
        TRegistry r;
        ASSERT_TRUE(r.OpenKey("\\Software\\Import\\Sub", true));
        r.WriteString("a", "1");
        reg_.WriteString("b", "2");
        EXPECT_THROW(RegistryTransaction second, std::exception) << "one transaction at a time";
    }  // no Commit: everything above is undone
    TRegistry r;
    EXPECT_FALSE(r.KeyExists("\\Software\\Import"));
    EXPECT_FALSE(reg_.ValueExists("b"));
    EXPECT_EQ(Outcome([&] { reg_.WriteString("after", "x"); return std::string(); }), "")
        << "a key opened before a rolled-back transaction is still usable";

    {
        RegistryTransaction tx;
        ASSERT_TRUE(r.OpenKey("\\Software\\Import", true));
        r.WriteInteger("n", 3);
        tx.Commit();
    }
    TRegistry check;
    ASSERT_TRUE(check.OpenKey("\\Software\\Import", false));
    EXPECT_EQ(check.ReadInteger("n"), 3);
}
// Rolling back puts back what the transaction replaced or deleted, and removes what it made.
TEST_F(RegistryTest, ARolledBackTransactionRestoresWhatItReplacedAndDeleted) {
    reg_.WriteString("kept", "old");
    reg_.WriteInteger("gone", 5);
    TRegistry deep;
    ASSERT_TRUE(deep.OpenKey("\\Software\\Test\\A\\B", true));
    deep.WriteRaw("bin", RegRawValue{REG_BINARY, {1, 2}});
    deep.CloseKey();
    {
        RegistryTransaction tx;
        reg_.WriteString("kept", "new");
        EXPECT_TRUE(reg_.DeleteValue("gone"));
        TRegistry r;
        ASSERT_TRUE(r.OpenKey("\\Software", false));
        EXPECT_TRUE(r.DeleteKey("Test\\A"));
        ASSERT_TRUE(r.OpenKey("\\Software\\Test\\A", true));
        r.WriteString("fresh", "x");
        ASSERT_TRUE(r.OpenKey("\\Software\\New\\Deeper", true));
    }
    EXPECT_EQ(reg_.ReadString("kept"), "old");
    EXPECT_EQ(reg_.ReadInteger("gone"), 5);
    TRegistry check;
    ASSERT_TRUE(check.OpenKey("\\Software\\Test\\A\\B", false));
    EXPECT_EQ(check.ReadRaw("bin")->data, (Bytes{1, 2}));
    ASSERT_TRUE(check.OpenKey("\\Software\\Test\\A", false));
    EXPECT_FALSE(check.ValueExists("fresh"));
    EXPECT_FALSE(check.KeyExists("\\Software\\New"));
}
#ifdef _WIN32
// On Windows the watch is the system's notification on its key: any change below it counts, this
// process's own included (off Windows: HiveProcesses_test, where only another program's count).
TEST_F(RegistryTest, AChangeWatchSeesAChangeBelowItsKeyOnce) {
    RegistryChangeWatch watch("\\Software\\Test");
    EXPECT_FALSE(watch.Changed());
    ASSERT_TRUE(reg_.OpenKey("Below", true));
    reg_.WriteString("v", "x");
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed());
}
#endif
}  // namespace
