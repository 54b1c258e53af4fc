#pragma once
// A connection to the service control manager of one machine and the list of its Win32 services.
// Inactive after construction; Active(true) connects and lists. Not thread-safe: each thread
// creates its own manager.

#include "Generics/ServiceManager/TApplicationObject.h"
#include "Generics/ServiceManager/TServiceInfo.h"
#include "platform/svcctl/ServiceBackend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// <windows.h> maps CreateService to its W form. Take the Windows headers in first, so that no
// later include can bring the macro back over our member, whatever the includer's order.
#ifdef _WIN32
#include <windows.h>
#endif
#ifdef CreateService
#undef CreateService
#endif

class TServiceManager {
public:
    // Uses the process-wide backend (svcctl::CurrentServiceBackend).
    TServiceManager();
    explicit TServiceManager(svcctl::ServiceBackend backend);
    TServiceManager(const TServiceManager&) = delete;
    TServiceManager& operator=(const TServiceManager&) = delete;
    // Deactivates; never throws.
    virtual ~TServiceManager();

    bool Active() const { return FManager != svcctl::kNullHandle; }
    // true: checks the system is of the NT family, connects and lists (a failure leaves the
    // manager inactive); false: frees the list, unlocks the database, disconnects. Either does
    // nothing when already so.
    void SetActive(bool active);

    const std::string& MachineName() const { return FMachineName; }
    // Raises "Cannot change machine name while active" while active.
    void SetMachineName(const std::string& name);
    bool AllowLocking() const { return FAllowLocking; }
    // Raises "Cannot change allow locking while active" while active.
    void SetAllowLocking(bool allow);

    std::int32_t ServiceCount() const { return static_cast<std::int32_t>(FServices.size()); }
    TServiceInfo& GetService(std::int32_t index);
    // First entry whose name matches without regard to case; raises "Service not found".
    TServiceInfo& GetServiceByName(const std::string& name);
    // Raises "BuildServicesList only works when active" while inactive.
    void RebuildServicesList();

    // Run the service-control tool and wait for it, letting `application` process its messages.
    // Any failure, a tool that can't be launched or that exits non-zero included, raises
    // "ERROR Creating Service !\r\n" (or "ERROR Deleting Service !\r\n") followed by its message.
    // `path` is the service program; it is stored quoted.
    void CreateService(TApplicationObject& application, const std::string& name,
                       const std::string& displayName, const std::string& path);
    void DeleteService(TApplicationObject& application, const std::string& name);

private:
    friend class TServiceInfo;

    svcctl::ServiceControl& Api() const { return *FBackend.api; }
    svcctl::Clock& Clock() const { return *FBackend.clock; }
    void LockDatabase();
    void UnlockDatabase();
    void ClearServices() noexcept;
    void Disconnect() noexcept;
    void RunServiceTool(TApplicationObject& application, const std::string& parameters);
    [[noreturn]] void RaiseLastOSError() const;

    svcctl::ServiceBackend FBackend;
    svcctl::Handle FManager = svcctl::kNullHandle;
    svcctl::Handle FLock = svcctl::kNullHandle;
    std::string FMachineName;
    std::vector<std::unique_ptr<TServiceInfo>> FServices;
    bool FAllowLocking = false;
};
