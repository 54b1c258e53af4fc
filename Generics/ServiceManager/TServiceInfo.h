#pragma once
// One Win32 service as listed by its TServiceManager. Entries are created only by the manager's
// list rebuild and owned by it; they must not be used after the list is rebuilt or the manager
// deactivated. A service handle is open only for the duration of one operation. Not thread-safe:
// an entry is used from the thread that owns its manager.

#include "Generics/ServiceManager/ServiceTypes.h"
#include "platform/svcctl/ServiceControl.h"

#include <cstdint>
#include <string>
#include <vector>

class TServiceManager;

class TServiceInfo {
public:
    TServiceInfo(const TServiceInfo&) = delete;
    TServiceInfo& operator=(const TServiceInfo&) = delete;
    virtual ~TServiceInfo();

    const std::string& ServiceName() const { return FServiceName; }
    const std::string& DisplayName() const { return FDisplayName; }
    std::int32_t Index() const { return FIndex; }

    // When true, every read of State, Accepts or the configuration asks the manager again;
    // otherwise they give what the enumeration or the last operation read.
    bool Live() const { return FLive; }
    void SetLive(bool live) { FLive = live; }

    // Raises "Service State unknown" for a current-state code outside 1 to 7.
    TServiceState State();
    // Drives the service to the stable state `value`, waiting out a transitional one first.
    // A transitional `value` raises "Cannot set a transitional state in TServiceInfo.".
    void SetState(TServiceState value);
    TServiceAccepts Accepts();

    bool OwnProcess();
    bool Interactive();
    TServiceStartup StartType();
    // Needs the manager's AllowLocking unless the start type already is `value`.
    void SetStartType(TServiceStartup value);
    const std::string& BinaryPath();
    const std::string& UserName();

    std::int32_t DependentCount();
    // Raises "Index out of bounds" outside 0 .. DependentCount()-1.
    TServiceInfo& GetDependent(std::int32_t index);

    // Each waits, when asked, until the service reaches its target state, for as long as the
    // service keeps advancing its check-point.
    void ServiceStart(bool wait);
    void ServiceStop(bool wait);
    void ServicePause(bool wait);
    void ServiceContinue(bool wait);

private:
    friend class TServiceManager;
    friend class TServiceInfoHandleScope;
    TServiceInfo(TServiceManager& manager, std::int32_t index, const svcctl::ServiceEntry& entry);

    void OpenHandle(std::uint32_t access);
    void ReleaseHandle() noexcept;
    void QueryStatus();
    void WaitForState(std::uint32_t target);
    void SearchDependents();
    void QueryConfig();
    void QueryConfigIfNeeded();
    void ControlWithAccept(std::uint32_t access, TServiceAccept needed, const char* refusal,
                           std::uint32_t control, std::uint32_t target, bool wait);
    [[noreturn]] void RaiseLastOSError() const;

    std::int32_t FIndex;
    TServiceManager& FServiceManager;
    svcctl::Handle FHandle = svcctl::kNullHandle;
    svcctl::ServiceStatus FServiceStatus;
    std::string FServiceName;
    std::string FDisplayName;
    bool FDependentsSearched = false;
    std::vector<TServiceInfo*> FDependents; // entries of the manager's list, not owned
    bool FLive = false;
    bool FConfigQueried = false;
    bool FOwnProcess = false;
    bool FInteractive = false;
    TServiceStartup FStartType = TServiceStartup::ssManual;
    std::string FBinaryPath;
    std::string FUserName;
};
