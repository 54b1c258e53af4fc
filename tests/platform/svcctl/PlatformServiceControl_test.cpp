/*
 * Tests the two ways to get a service backend: the platform's own, and one supplied by an
 * installed factory. Off Windows, the platform's service control must answer PlatformId and fail
 * the other calls tried here with a "not implemented" error. The factory is state shared by the
 * whole process, so the second test expects none at the start and removes its own before it ends.
 */
#include "platform/svcctl/ServiceBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#ifndef _WIN32
TEST(PlatformServiceControl, OffWindowsReportsANonNtSystemAndSupportsNothingElse) {
    const auto api = svcctl::PlatformServiceControl();
    std::uint32_t platformId = 0;
    ASSERT_TRUE(api->PlatformId(platformId));
    EXPECT_NE(platformId, svcctl::kPlatformWin32Nt);

    std::vector<svcctl::ServiceEntry> entries;
    // needed starts at 1 so that the 0 expected at the end shows that a call has written it.
    std::uint32_t needed = 1, resume = 0, exitCode = 0;
    svcctl::ServiceStatus status;
    svcctl::ServiceConfig config;
    std::string folder;
    // The calls run while this list is built, in the order written, so the loop below only looks
    // at stored results. Each bool is true when the call failed in its own manner: a null handle,
    // false, or WaitResult::Failed.
    const std::vector<std::pair<const char*, bool>> calls = {
        {"OpenManager", api->OpenManager("", svcctl::kScManagerConnect) == svcctl::kNullHandle},
        {"EnumServices", !api->EnumServices(1, svcctl::kServiceWin32, svcctl::kServiceStateAll, 0, entries, needed,
                                            resume)},
        {"OpenServiceByName", api->OpenServiceByName(1, "x", svcctl::kServiceQueryStatus) == svcctl::kNullHandle},
        {"QueryStatus", !api->QueryStatus(1, status)},
        {"Start", !api->Start(1)},
        {"Control", !api->Control(1, svcctl::kServiceControlStop, status)},
        {"QueryConfig", !api->QueryConfig(1, 0, config, needed)},
        {"ChangeConfig", !api->ChangeConfig(1, svcctl::kServiceNoChange, 2, svcctl::kServiceNoChange)},
        {"LockDatabase", api->LockDatabase(1) == svcctl::kNullHandle},
        {"SystemDirectory", !api->SystemDirectory(folder)},
        {"LaunchProcess", api->LaunchProcess("sc.exe", "query", svcctl::kShowNormal) == svcctl::kNullHandle},
        {"WaitForProcess", api->WaitForProcess(1, 0) == svcctl::WaitResult::Failed},
        {"ProcessExitCode", !api->ProcessExitCode(1, exitCode)},
    };
    for (const auto& [name, failed] : calls) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(failed);
        EXPECT_EQ(api->LastError(), svcctl::kErrorCallNotImplemented);
    }
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(api->ErrorText(api->LastError()), "This function is not supported on this system.");
}
#endif

TEST(ServiceBackend, AnInstalledFactoryIsUsedUntilItIsRemoved) {
    // Adds up the requested milliseconds instead of waiting, so the test can see which clock was
    // used without any delay.
    struct CountingClock : svcctl::Clock {
        void Sleep(std::uint32_t ms) override { slept += ms; }
        std::uint32_t slept = 0;
    };
    const auto clock = std::make_shared<CountingClock>();
    // The lambda holds its own shared_ptr to the same clock, so a Sleep made through the backend
    // shows up in the test's slept count.
    const auto previous = svcctl::SetServiceBackendFactory([clock] {
        return svcctl::ServiceBackend{svcctl::PlatformServiceControl(), clock};
    });
    EXPECT_FALSE(previous);
    svcctl::CurrentServiceBackend().clock->Sleep(40);
    EXPECT_EQ(clock->slept, 40u);

    const auto installed = svcctl::SetServiceBackendFactory(nullptr);
    EXPECT_TRUE(installed);
    const svcctl::ServiceBackend platform = svcctl::CurrentServiceBackend();
    // Compares pointers, so PlatformServiceControl must hand out the same object on every call.
    EXPECT_EQ(platform.api, svcctl::PlatformServiceControl());
    EXPECT_NE(platform.clock, clock);
}

} // namespace
