// doorctl.exe against Windows' own reg.exe (Wine's in CI) on the real registry: both export the
// same key to the same bytes, and each imports the other's file to the same key again. The key is
// one of the test's own below HKCU\Software\OrmelDoorOpenerTests, removed at the end: both tools
// run as processes of their own, which see the real HKEY_CURRENT_USER.

#include "platform/registry/Registry.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempHive.h"
#include "tests/tools/doorctl/windows/ChildProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace {

class RegExeInteropTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteTheKey(); }
    void TearDown() override {
        DeleteTheKey();
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\OrmelDoorOpenerTests");  // only when empty
    }
    void DeleteTheKey() { RegDeleteTreeW(HKEY_CURRENT_USER, Wide(path_).c_str()); }

    // Values of every kind the .reg format writes differently, a subkey with a value and an
    // empty one.
    void Fill() {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + path_, true));
        reg.WriteString("", "Ormel Door Opener");
        reg.WriteString("App_Ormel_IP_0", "192.168.10.21");
        reg.WriteString("App_Ormel_NAME_0", "Porta principal \xC2\xB7 Sala \xC3\x91 \"quoted\" back\\slash");
        reg.WriteString("Empty", "");
        reg.WriteInteger("App_Ormel_RELAY_0", 2);
        reg.WriteInteger("Left", -8);
        reg.WriteRaw("Blob", RegRawValue{REG_BINARY, std::vector<std::uint8_t>(70, 0xAB)});
        reg.WriteRaw("Nothing", RegRawValue{REG_BINARY, {}});
        reg.WriteRaw("Folder", RegRawValue{REG_EXPAND_SZ, {'%', 0, 'T', 0, 'E', 0, 'M', 0, 'P', 0, '%', 0, 0, 0}});
        reg.WriteRaw("Operators", RegRawValue{REG_MULTI_SZ, {'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0}});
        reg.WriteRaw("Big", RegRawValue{REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}});
        ASSERT_TRUE(reg.OpenKey("Audit", true));
        reg.WriteInteger("Enabled", 1);
        ASSERT_TRUE(reg.OpenKey("\\" + path_ + "\\Audit\\Empty", true));
    }

    std::wstring Key() const { return Wide("HKEY_CURRENT_USER\\" + path_); }
    DWORD Doorctl(const std::wstring& arguments) { return RunProgram(NativePath(FromProgramFolder(DOORCTL_EXE)), L"reg " + arguments); }
    DWORD RegExe(const std::wstring& arguments) { return RunProgram(SystemTool(L"reg.exe"), arguments); }

    const std::string path_ = "Software\\OrmelDoorOpenerTests\\Interop-" + std::to_string(GetCurrentProcessId());
    TempDir dir_;
};

TEST_F(RegExeInteropTest, BothToolsExportTheSameBytesAndImportEachOthersFile) {
    Fill();
    const auto ours = dir_.Path() / "doorctl.reg";
    const auto theirs = dir_.Path() / "reg.reg";
    ASSERT_EQ(Doorctl(L"export " + Quoted(Key()) + L" " + Quoted(ours.wstring())), 0u);
    ASSERT_EQ(RegExe(L"export " + Quoted(Key()) + L" " + Quoted(theirs.wstring()) + L" /y"), 0u);
    const std::string exported = FileBytes(ours);
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(exported, FileBytes(theirs)) << "doorctl's export differs from reg.exe's";

    // reg.exe reads doorctl's file back to the same key...
    DeleteTheKey();
    ASSERT_EQ(RegExe(L"import " + Quoted(ours.wstring())), 0u);
    const auto again = dir_.Path() / "again.reg";
    ASSERT_EQ(Doorctl(L"export " + Quoted(Key()) + L" " + Quoted(again.wstring())), 0u);
    EXPECT_EQ(FileBytes(again), exported);

    // ... and doorctl reads reg.exe's.
    DeleteTheKey();
    ASSERT_EQ(Doorctl(L"import " + Quoted(theirs.wstring())), 0u);
    const auto back = dir_.Path() / "back.reg";
    ASSERT_EQ(RegExe(L"export " + Quoted(Key()) + L" " + Quoted(back.wstring()) + L" /y"), 0u);
    EXPECT_EQ(FileBytes(back), exported);
}

}  // namespace
