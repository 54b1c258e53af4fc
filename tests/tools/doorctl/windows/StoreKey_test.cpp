// doorctl.exe started by a test works on the test's hive: BS2_REGISTRY_KEY (set by TempHive)
// makes the key HKEY_CURRENT_USER of the test stands for its HKEY_CURRENT_USER too, and a key
// that isn't there stops doorctl before it touches any settings. There the test's settings
// transactions and doorctl's follow one another.

#include "platform/registry/Registry.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempHive.h"
#include "tests/tools/doorctl/windows/ChildProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string kProbe = "Software\\OrmelDoorOpenerTests\\Probe-" + std::to_string(GetCurrentProcessId());

// Whether `path` is a key of the real HKEY_CURRENT_USER, whatever this process's stands for.
bool InTheRealCurrentUser(const std::string& path) {
    HKEY real = nullptr;
    if (RegOpenCurrentUser(KEY_READ, &real) != ERROR_SUCCESS) {
        ADD_FAILURE() << "can't open the real HKEY_CURRENT_USER";
        return true;
    }
    HKEY key = nullptr;
    const bool there = RegOpenKeyExW(real, Wide(path).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (there) RegCloseKey(key);
    RegCloseKey(real);
    return there;
}

class StoreKeyTest : public ::testing::Test {
protected:
    DWORD Doorctl(const std::wstring& arguments) {
        return RunProgram(NativePath(FromProgramFolder(DOORCTL_EXE)), arguments, output_);
    }
    std::wstring AddProbe() { return L"reg add " + Quoted(Wide("HKCU\\" + kProbe)) + L" /v Where /d hive /f"; }

    TempHive hive_;
    TempDir dir_;
    const std::filesystem::path output_ = dir_.Path() / "output";
};

TEST_F(StoreKeyTest, DoorctlWritesBelowTheTestsKey) {
    ASSERT_EQ(Doorctl(AddProbe()), 0u) << FileBytes(output_);
    TRegistry reg;  // this process's HKEY_CURRENT_USER: the hive's key
    ASSERT_TRUE(reg.OpenKey("\\" + kProbe, false));
    EXPECT_EQ(reg.ReadString("Where"), "hive");
    EXPECT_FALSE(InTheRealCurrentUser(kProbe));
}

TEST_F(StoreKeyTest, AKeyThatIsNotThereRunsNoCommand) {
    const std::string missing = std::string(std::getenv("BS2_REGISTRY_KEY")) + "\\Missing";
    _putenv_s("BS2_REGISTRY_KEY", missing.c_str());  // the hive puts back its own at its end
    EXPECT_EQ(Doorctl(AddProbe()), 1u);
    EXPECT_THAT(FileBytes(output_), ::testing::HasSubstr("BS2_REGISTRY_KEY names a key doorctl can't work on"));
    EXPECT_FALSE(InTheRealCurrentUser(kProbe));
    EXPECT_FALSE(InTheRealCurrentUser(missing));
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\" + kProbe, false));
}

TEST_F(StoreKeyTest, DoorctlWaitsForATransactionOfTheTestAndGivesUpAfterAWhile) {
    const std::filesystem::path file = dir_.Path() / "probe.reg";
    std::ofstream(file, std::ios::binary) << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\"
                                          << kProbe << "]\r\n\"Where\"=\"hive\"\r\n";
    {
        RegistryTransaction held;  // all through doorctl's run
        EXPECT_EQ(Doorctl(L"reg import " + Quoted(file.wstring())), 1u);
        EXPECT_THAT(FileBytes(output_), ::testing::HasSubstr("another program kept the settings busy"));
    }
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\" + kProbe, false));
    ASSERT_EQ(Doorctl(L"reg import " + Quoted(file.wstring())), 0u) << FileBytes(output_);
    ASSERT_TRUE(reg.OpenKey("\\" + kProbe, false));
    EXPECT_EQ(reg.ReadString("Where"), "hive");
}

}  // namespace
