// The service manager against the system's own service control manager (Wine's in CI): a test
// service is created with sc.exe from the arguments the manager builds, found, started, paused,
// continued, stopped and deleted. Its program lives in a folder with a blank in its name, so the
// quoting of the stored path is put to the test as well.

#include "Generics/ServiceManager/TApplicationObject.h"
#include "Generics/ServiceManager/TServiceInfo.h"
#include "Generics/ServiceManager/TServiceManager.h"
#include "platform/base/Text.h"
#include "tests/support/MessageOf.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

class NoMessages : public TApplicationObject {
public:
    void ProcessMessages() override {}
    bool Terminated() const override { return false; }
};

std::string TestServiceProgram() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path(buffer, length);
    path = path.substr(0, path.rfind(L'\\') + 1) + L"service dir\\ormel_test_service.exe";
    return Utf16ToUtf8(std::u16string(path.begin(), path.end()));
}

std::wstring Wide(const std::string& text) {
    const std::u16string units = Utf8ToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

class RealServiceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
        if (!manager) GTEST_SKIP() << "creating services needs an administrator here";
        CloseServiceHandle(manager);
    }
    // Whatever a failing step left behind goes, stopped first.
    void TearDown() override {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (!manager) return;
        if (SC_HANDLE service = OpenServiceW(manager, Wide(name_).c_str(), SERVICE_STOP | DELETE)) {
            SERVICE_STATUS status{};
            ControlService(service, SERVICE_CONTROL_STOP, &status);
            DeleteService(service);
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager);
    }

    const std::string name_ = "OrmelTestSvc" + std::to_string(GetCurrentProcessId());
    const std::string displayName_ = "Ormel Door Opener test " + std::to_string(GetCurrentProcessId());
    NoMessages app_;
};

TEST_F(RealServiceManagerTest, CreateFindDriveAndDeleteATestService) {
    const std::string program = TestServiceProgram();
    ASSERT_NE(GetFileAttributesW(Wide(program).c_str()), INVALID_FILE_ATTRIBUTES) << program;

    TServiceManager manager;
    manager.SetActive(true);
    ASSERT_TRUE(manager.Active());
    EXPECT_EQ(MessageOf([&] { manager.GetServiceByName(name_); }), "Service not found");

    manager.CreateService(app_, name_, displayName_, program);
    manager.RebuildServicesList();
    TServiceInfo& service = manager.GetServiceByName(AsciiLower(name_));
    EXPECT_EQ(service.ServiceName(), name_);
    EXPECT_EQ(service.DisplayName(), displayName_);
    EXPECT_EQ(service.BinaryPath(), "\"" + program + "\"") << "stored quoted: the folder has a blank";
    EXPECT_EQ(service.StartType(), TServiceStartup::ssAutomatic);
    EXPECT_TRUE(service.OwnProcess());
    EXPECT_EQ(service.State(), TServiceState::ssStopped);

    service.SetLive(true);
    service.ServiceStart(true);
    EXPECT_EQ(service.State(), TServiceState::ssRunning);
    EXPECT_TRUE(service.Accepts().Contains(TServiceAccept::saPauseContinue));
    service.SetState(TServiceState::ssPaused);
    EXPECT_EQ(service.State(), TServiceState::ssPaused);
    service.SetState(TServiceState::ssRunning);
    EXPECT_EQ(service.State(), TServiceState::ssRunning);
    service.ServiceStop(true);
    EXPECT_EQ(service.State(), TServiceState::ssStopped);

    manager.DeleteService(app_, name_);
    // A deleted service is only marked for deletion until every handle to it is closed and its
    // process has ended: a new connection sees it gone soon after.
    std::string lookup = "no error";
    for (int round = 0; round < 100 && lookup == "no error"; ++round) {
        if (round > 0) Sleep(100);
        manager.SetActive(false);
        manager.SetActive(true);
        lookup = MessageOf([&] { manager.GetServiceByName(name_); });
    }
    EXPECT_EQ(lookup, "Service not found");
    EXPECT_EQ(MessageOf([&] { manager.DeleteService(app_, name_); }).rfind("ERROR Deleting Service !\r\nsc.exe failed", 0),
              0u)
        << "deleting a service that is gone fails";
}

}  // namespace
