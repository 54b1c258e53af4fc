// Opening a key remembers the key found for its path, so the open-use-close pattern doesn't walk
// the path every time. What was remembered must never outlive the key: a key deleted (here, by
// another program, or by a transaction rolled back) and made again is the new key.

#include "platform/registry/Registry.h"
#include "tests/support/TempHive.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

constexpr const char* kKey = "\\Software\\Paths\\Door";

std::string Read(const std::string& key, const std::string& name) {
    TRegistry reg;
    if (!reg.OpenKey(key, false)) return "<no key>";
    return reg.ReadString(name);
}

void Write(const std::string& key, const std::string& name, const std::string& value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
}

// Runs `body` in a child process: another program on the same hive.
void InAnotherProgram(const std::function<void()>& body) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        try {
            body();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(KeyPaths, AKeyAnotherProgramDeletedAndMadeAgainIsTheNewKey) {
    TempHive hive;
    Write(kKey, "Name", "old");
    ASSERT_EQ(Read(kKey, "Name"), "old");

    InAnotherProgram([] {
        TRegistry reg;
        if (!reg.DeleteKey(kKey)) throw 1;
        if (!reg.OpenKey(kKey, true)) throw 2;
        reg.WriteString("Name", "new");
    });
    EXPECT_EQ(Read(kKey, "Name"), "new");
    Write(kKey, "Other", "x");  // lands in the new key, not in the deleted one
    EXPECT_EQ(Read("\\software\\PATHS\\door", "Other"), "x");

    InAnotherProgram([] {
        TRegistry reg;
        if (!reg.DeleteKey("\\Software\\Paths")) throw 1;
    });
    EXPECT_EQ(Read(kKey, "Name"), "<no key>");
}

TEST(KeyPaths, AKeyMadeInARolledBackTransactionIsGone) {
    TempHive hive;
    {
        RegistryTransaction tx;
        Write(kKey, "Name", "never");
        EXPECT_EQ(Read(kKey, "Name"), "never");
    }  // not committed
    EXPECT_EQ(Read(kKey, "Name"), "<no key>");
    Write(kKey, "Name", "kept");
    EXPECT_EQ(Read(kKey, "Name"), "kept");
}

TEST(KeyPaths, AKeyDeletedHereIsGoneAndRelativePathsStillResolve) {
    TempHive hive;
    Write(kKey, "Name", "a");
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software", false));
        ASSERT_TRUE(reg.OpenKey("Paths\\Door", false));  // relative to the open key
        EXPECT_EQ(reg.ReadString("Name"), "a");
        EXPECT_TRUE(reg.DeleteKey("\\Software\\Paths\\Door"));
    }
    EXPECT_EQ(Read(kKey, "Name"), "<no key>");
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(kKey, false));
}

}  // namespace
