// Where the hive file lives and how it is created.

#include "platform/registry/Registry.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempHive.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

namespace {
// Sets or clears environment variables for one scope, restoring them afterwards.
class ScopedEnv {
public:
    void Set(const char* name, const char* value) {
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(HiveFileTest, PathRule) {
    struct Case {
        const char* bs2Registry;
        const char* xdgConfigHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/tmp/x/other.db", "/xdg", "/home/u", "/tmp/x/other.db"},
        {"", "/xdg", "/home/u", "/xdg/korvix-bs2/hkcu.db"},
        {nullptr, "/xdg", "/home/u", "/xdg/korvix-bs2/hkcu.db"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/korvix-bs2/hkcu.db"},
        {nullptr, "", "/home/u", "/home/u/.config/korvix-bs2/hkcu.db"},
        {nullptr, "relative/cfg", "/home/u", "/home/u/.config/korvix-bs2/hkcu.db"},  // XDG: must be absolute
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.Set("BS2_REGISTRY", c.bs2Registry);
        env.Set("XDG_CONFIG_HOME", c.xdgConfigHome);
        env.Set("HOME", c.home);
        EXPECT_EQ(RegistryHivePath(), c.expected)
            << (c.bs2Registry ? c.bs2Registry : "-") << " " << (c.xdgConfigHome ? c.xdgConfigHome : "-");
    }
}

TEST(HiveFileTest, FileAndNewFoldersAreOwnerOnlyWhateverTheUmask) {
    TempHive hive;  // restores BS2_REGISTRY; the hive used here is below `dir`
    TempDir dir;
    const auto file = dir.Path() / "config" / "korvix-bs2" / "hkcu.db";
    ScopedEnv env;
    env.Set("BS2_REGISTRY", nullptr);
    env.Set("XDG_CONFIG_HOME", (dir.Path() / "config").c_str());
    const mode_t oldMask = umask(0);
    {
        TRegistry reg;
        const bool opened = reg.OpenKey("\\Software\\Test", true);
        if (opened) reg.WriteString("v", "x");
        umask(oldMask);
        ASSERT_TRUE(opened);
    }
    EXPECT_EQ(ModeOf(dir.Path() / "config"), 0700u);
    EXPECT_EQ(ModeOf(dir.Path() / "config" / "korvix-bs2"), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
    for (const char* side : {"-wal", "-shm"}) {
        const std::filesystem::path p = file.string() + side;
        if (std::filesystem::exists(p)) {
            EXPECT_EQ(ModeOf(p), 0600u) << side;
        }
    }
}

TEST(HiveFileTest, AnExistingFolderKeepsItsMode) {
    TempHive hive;
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "shared");
    chmod((dir.Path() / "shared").c_str(), 0755);
    ScopedEnv env;
    env.Set("BS2_REGISTRY", (dir.Path() / "shared" / "hkcu.db").c_str());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
    EXPECT_EQ(ModeOf(dir.Path() / "shared"), 0755u);
}
// A hive of ours made with a loose mode (by an older version, or an umask of 022 and a copy) is
// made owner-only, with its -wal and -shm files, when it is next opened; so is the folder of the
// default hive path.
TEST(HiveFileTest, ALooseHiveIsTightenedWhenOpened) {
    TempHive restore;
    TempDir dir;
    const auto folder = dir.Path() / "config" / "korvix-bs2";
    const auto file = folder / "hkcu.db";
    ScopedEnv env;
    env.Set("BS2_REGISTRY", nullptr);
    env.Set("XDG_CONFIG_HOME", (dir.Path() / "config").c_str());
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
        reg.WriteString("v", "kept");
    }
    {
        TempHive elsewhere;  // another path: the process lets go of the first hive
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software", true));
    }
    // Another program holds the hive open, so its -wal and -shm files stay.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM vals", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::filesystem::path sides[] = {file.string() + "-wal", file.string() + "-shm"};
    for (const auto& p : sides) ASSERT_TRUE(std::filesystem::exists(p)) << p;
    chmod(folder.c_str(), 0755);
    chmod(file.c_str(), 0644);
    for (const auto& p : sides) chmod(p.c_str(), 0666);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test", false));
    EXPECT_EQ(reg.ReadString("v"), "kept");
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
    for (const auto& p : sides) EXPECT_EQ(ModeOf(p), 0600u) << p;
    sqlite3_close(other);
}

// The hive file is never reached through a symbolic link: whatever it points at (an empty file, a
// hive of ours, nothing yet) stays as it is, and the failure names the link. A folder on the way
// may be a link.
TEST(HiveFileTest, AHiveFileThatIsALinkIsRefusedAFolderLinkIsFollowed) {
    TempHive restore;
    TempDir dir;
    const auto target = dir.Path() / "elsewhere.db";
    {
        ScopedEnv env;
        env.Set("BS2_REGISTRY", target.c_str());
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software", true));
        reg.WriteString("v", "real");
    }
    std::ofstream(dir.Path() / "empty");
    chmod((dir.Path() / "empty").c_str(), 0644);
    const std::filesystem::path targets[] = {dir.Path() / "empty", target, dir.Path() / "missing"};
    for (const auto& pointee : targets) {
        SCOPED_TRACE(pointee.string());
        TempHive fresh;
        const auto link = fresh.Dir() / "link.db";
        std::filesystem::create_symlink(pointee, link);
        const std::string before = std::filesystem::exists(pointee) ? FileBytes(pointee) : "";
        ScopedEnv env;
        env.Set("BS2_REGISTRY", link.c_str());
        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey("\\Software", true));
        EXPECT_EQ(reg.OpenFailure(), "The settings hive " + link.string() + " is a symbolic link, which is never followed");
        EXPECT_EQ(std::filesystem::exists(pointee) ? FileBytes(pointee) : "", before);
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
    }
    EXPECT_EQ(ModeOf(dir.Path() / "empty"), 0644u);

    std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "folder-link");
    ScopedEnv env;
    env.Set("BS2_REGISTRY", (dir.Path() / "folder-link" / "elsewhere.db").c_str());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software", false)) << reg.OpenFailure();
    EXPECT_EQ(reg.ReadString("v"), "real");
    EXPECT_EQ(reg.OpenFailure(), "");
}

// A file that is not a hive of ours keeps its mode: it is not ours to change.
TEST(HiveFileTest, AForeignFileKeepsItsMode) {
    TempHive hive;
    {
        std::ofstream out(hive.File());
        out << "not a hive";
    }
    chmod(hive.File().c_str(), 0644);
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software", true));
    EXPECT_EQ(ModeOf(hive.File()), 0644u);
}
}  // namespace
