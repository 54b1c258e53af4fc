// Off Windows there is no service control manager. The version check answers like a system
// outside the NT family, so a manager refuses to become active with its own message; every other
// call fails as not supported.

#include "platform/svcctl/ServiceBackend.h"
#include "platform/svcctl/Win32ErrorText.h"

namespace svcctl {

namespace {

// Kept per thread because one instance is shared by the whole process, while callers expect each
// thread to see only its own last error. It stays 0 on a thread until a call fails there.
thread_local std::uint32_t last_error = 0;

class UnsupportedServiceControl final : public ServiceControl {
public:
    bool PlatformId(std::uint32_t& platformId) override {
        platformId = kPlatformWin32Windows;
        return true;
    }
    std::string ErrorText(std::uint32_t code) override { return Win32ErrorText(code); }
    std::uint32_t LastError() override { return last_error; }

    Handle OpenManager(const std::string&, std::uint32_t) override { return Fail<Handle>(); }
    bool CloseServiceHandle(Handle) override { return Fail<bool>(); }
    bool EnumServices(Handle, std::uint32_t, std::uint32_t, std::uint32_t, std::vector<ServiceEntry>&,
                      std::uint32_t& bytesNeeded, std::uint32_t&) override {
        // Set although the call fails, so a caller that sizes its buffer from this value reads 0
        // and not whatever the variable held. The entries and the resume handle are left as they
        // were.
        bytesNeeded = 0;
        return Fail<bool>();
    }
    Handle OpenServiceByName(Handle, const std::string&, std::uint32_t) override { return Fail<Handle>(); }
    bool QueryStatus(Handle, ServiceStatus&) override { return Fail<bool>(); }
    bool Start(Handle) override { return Fail<bool>(); }
    bool Control(Handle, std::uint32_t, ServiceStatus&) override { return Fail<bool>(); }
    bool EnumDependents(Handle, std::uint32_t, std::uint32_t, std::vector<ServiceEntry>&,
                        std::uint32_t& bytesNeeded) override {
        bytesNeeded = 0;
        return Fail<bool>();
    }
    bool QueryConfig(Handle, std::uint32_t, ServiceConfig&, std::uint32_t& bytesNeeded) override {
        bytesNeeded = 0;
        return Fail<bool>();
    }
    bool ChangeConfig(Handle, std::uint32_t, std::uint32_t, std::uint32_t) override { return Fail<bool>(); }
    Handle LockDatabase(Handle) override { return Fail<Handle>(); }
    bool UnlockDatabase(Handle) override { return Fail<bool>(); }
    bool SystemDirectory(std::string&) override { return Fail<bool>(); }
    Handle LaunchProcess(const std::string&, const std::string&, int) override { return Fail<Handle>(); }
    // Fail cannot serve here: WaitResult{} is Exited, the first enumerator, and would tell the
    // caller that the process had ended.
    WaitResult WaitForProcess(Handle, std::uint32_t) override {
        last_error = kErrorCallNotImplemented;
        return WaitResult::Failed;
    }
    bool ProcessExitCode(Handle, std::uint32_t&) override { return Fail<bool>(); }
    void CloseProcess(Handle) override {}

private:
    // R{} is the failure value for both types used: false for bool, and 0, which is kNullHandle,
    // for Handle. A type whose zero value means success must set the error and its result by hand.
    template <class R>
    static R Fail() {
        last_error = kErrorCallNotImplemented;
        return R{};
    }
};

} // namespace

// Made on the first call and shared by later ones; the object has no fields, so callers share
// nothing through it.
std::shared_ptr<ServiceControl> PlatformServiceControl() {
    static const auto instance = std::make_shared<UnsupportedServiceControl>();
    return instance;
}

} // namespace svcctl
