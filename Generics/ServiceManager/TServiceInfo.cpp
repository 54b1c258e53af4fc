/*
 * Reads and drives one service through its manager's backend, turning failed calls into
 * exceptions. An operation opens a handle through a scope with the rights it needs; operations
 * nested inside it, such as the status reads of a wait, reuse that handle, so the outer one must
 * ask for their rights too. Status reads land in FServiceStatus, from which State and Accepts
 * answer, while configuration reads fill a second cache. SetState sits on top, choosing among
 * start, stop, pause and continue and waiting for the result.
 */
#include "Generics/ServiceManager/TServiceInfo.h"

#include "Generics/ServiceManager/TServiceManager.h"
#include "platform/base/Exception.h"

namespace {

// Assertion failures are errors a caller can catch, in release builds too.
[[noreturn]] void AssertionFailure(const std::string& what) {
    throw Exception("Assertion failure (Generics/ServiceManager): " + what);
}

std::uint32_t StartTypeCode(TServiceStartup startup) {
    switch (startup) {
    case TServiceStartup::ssAutomatic:
        return svcctl::kStartAuto;
    case TServiceStartup::ssManual:
        return svcctl::kStartDemand;
    case TServiceStartup::ssDisabled:
        return svcctl::kStartDisabled;
    }
    throw Exception("Service Start Type unknown");
}

} // namespace

// Closes the entry's handle at the end of the operation that opened it; an operation that finds
// a handle already open leaves it to its opener.
class TServiceInfoHandleScope {
public:
    // opened_ is fixed before OpenHandle runs, since FHandle is set afterwards in both cases. If
    // the open throws, the destructor doesn't run and FHandle is still null, so nothing is left to
    // close.
    TServiceInfoHandleScope(TServiceInfo& info, std::uint32_t access)
        : info_(info), opened_(info.FHandle == svcctl::kNullHandle) {
        info_.OpenHandle(access);
    }
    TServiceInfoHandleScope(const TServiceInfoHandleScope&) = delete;
    TServiceInfoHandleScope& operator=(const TServiceInfoHandleScope&) = delete;
    ~TServiceInfoHandleScope() {
        if (opened_) info_.ReleaseHandle();
    }

private:
    TServiceInfo& info_;
    bool opened_;
};

TServiceInfo::TServiceInfo(TServiceManager& manager, std::int32_t index, const svcctl::ServiceEntry& entry)
    : FIndex(index),
      FServiceManager(manager),
      FServiceStatus(entry.status),
      FServiceName(entry.serviceName),
      FDisplayName(entry.displayName) {}

TServiceInfo::~TServiceInfo() { ReleaseHandle(); }

void TServiceInfo::RaiseLastOSError() const { FServiceManager.RaiseLastOSError(); }

void TServiceInfo::OpenHandle(std::uint32_t access) {
    // With a handle already open the access argument has no effect: that handle keeps the rights
    // it was opened with.
    if (FHandle != svcctl::kNullHandle) return;
    const svcctl::Handle handle = FServiceManager.Api().OpenServiceByName(FServiceManager.FManager, FServiceName, access);
    if (handle == svcctl::kNullHandle) RaiseLastOSError();
    FHandle = handle;
}

void TServiceInfo::ReleaseHandle() noexcept {
    if (FHandle == svcctl::kNullHandle) return;
    FServiceManager.Api().CloseServiceHandle(FHandle);
    FHandle = svcctl::kNullHandle;
}

void TServiceInfo::QueryStatus() {
    const TServiceInfoHandleScope scope(*this, svcctl::kServiceQueryStatus);
    svcctl::ServiceStatus status;
    if (!FServiceManager.Api().QueryStatus(FHandle, status)) RaiseLastOSError();
    FServiceStatus = status;
}

TServiceState TServiceInfo::State() {
    if (FLive) QueryStatus();
    const std::uint32_t code = FServiceStatus.currentState;
    // The codes run from 1 and the enumeration from 0, so code 4 becomes 3, ssRunning. The range
    // check keeps the cast from giving a value that has no name.
    if (code < svcctl::kServiceStopped || code > svcctl::kServicePaused) throw Exception("Service State unknown");
    return static_cast<TServiceState>(code - svcctl::kServiceStopped);
}

TServiceAccepts TServiceInfo::Accepts() {
    if (FLive) QueryStatus();
    return TServiceAccepts::FromControlsAccepted(FServiceStatus.controlsAccepted);
}

// Each round sleeps for the service's own hint, then reads the status again. With check-point 3
// and hint 2000 it sleeps 2000 ms; a check-point of 4 then allows another round, while 3 again
// ends the wait with the exception.
void TServiceInfo::WaitForState(std::uint32_t target) {
    // Bounded only by the service itself: every round must advance the check-point.
    QueryStatus();
    while (FServiceStatus.currentState != target) {
        const std::uint32_t checkPoint = FServiceStatus.checkPoint;
        FServiceManager.Clock().Sleep(FServiceStatus.waitHint == 0 ? 5000 : FServiceStatus.waitHint);
        QueryStatus();
        // Tested before the check-point: a service that has reached its target may report the same
        // check-point as before, such as 0 both times, and would otherwise count as stalled.
        if (FServiceStatus.currentState == target) break;
        if (FServiceStatus.checkPoint == checkPoint) throw Exception("Service did not react within timeframe given");
    }
}

void TServiceInfo::SetState(TServiceState value) {
    // Without Live, State answers from the cache, which may be as old as the enumeration, so it is
    // refreshed here; with Live, State reads for itself.
    if (!FLive) QueryStatus();
    switch (State()) {
    case TServiceState::ssStartPending:
    case TServiceState::ssContinuePending:
        WaitForState(svcctl::kServiceRunning);
        break;
    case TServiceState::ssStopPending:
        WaitForState(svcctl::kServiceStopped);
        break;
    case TServiceState::ssPausePending:
        WaitForState(svcctl::kServicePaused);
        break;
    default:
        break;
    }

    // Read again, because the wait above may have changed it. The choice below depends on it: a
    // request for ssRunning starts a stopped service but continues a paused one.
    const TServiceState current = State();
    switch (value) {
    case TServiceState::ssStopped:
        if (current != TServiceState::ssStopped) ServiceStop(true);
        return;
    case TServiceState::ssRunning:
        if (current == TServiceState::ssStopped)
            ServiceStart(true);
        else if (current == TServiceState::ssPaused)
            ServiceContinue(true);
        return;
    case TServiceState::ssPaused:
        if (current == TServiceState::ssStopped) {
            ServiceStart(true);
            std::string pauseError;
            try {
                ServicePause(true);
                return;
            } catch (const std::exception& e) {
                // Kept for the throw after the stop; if that stop fails too, its own exception
                // reaches the caller instead.
                pauseError = e.what();
            }
            // Leave the service as it was found; the caller learns why the pause failed.
            ServiceStop(true);
            throw Exception(pauseError);
        }
        if (current == TServiceState::ssRunning) ServicePause(true);
        return;
    default:
        throw Exception("Cannot set a transitional state in TServiceInfo.");
    }
}

void TServiceInfo::ServiceStart(bool wait) {
    // The query right is for WaitForState, whose status reads run on this same handle.
    const TServiceInfoHandleScope scope(*this, svcctl::kServiceStart | svcctl::kServiceQueryStatus);
    if (!FServiceManager.Api().Start(FHandle)) RaiseLastOSError();
    if (wait) WaitForState(svcctl::kServiceRunning);
}

// The shared path of stop, pause and continue: refuse what the service doesn't accept, send the
// control, keep the status it returned, then wait if asked. With accepted controls 0x5 (stop and
// shutdown) a pause is refused, as bit 1 is clear. Without Live the check uses the cached status.
void TServiceInfo::ControlWithAccept(std::uint32_t access, TServiceAccept needed, const char* refusal,
                                     std::uint32_t control, std::uint32_t target, bool wait) {
    const TServiceInfoHandleScope scope(*this, access | svcctl::kServiceQueryStatus);
    if (!Accepts().Contains(needed)) throw Exception(refusal);
    svcctl::ServiceStatus status;
    if (!FServiceManager.Api().Control(FHandle, control, status)) RaiseLastOSError();
    FServiceStatus = status;
    if (wait) WaitForState(target);
}

void TServiceInfo::ServiceStop(bool wait) {
    ControlWithAccept(svcctl::kServiceStop, TServiceAccept::saStop, "Service cannot be Stopped",
                      svcctl::kServiceControlStop, svcctl::kServiceStopped, wait);
}

void TServiceInfo::ServicePause(bool wait) {
    ControlWithAccept(svcctl::kServicePauseContinue, TServiceAccept::saPauseContinue, "Service cannot be paused",
                      svcctl::kServiceControlPause, svcctl::kServicePaused, wait);
}

void TServiceInfo::ServiceContinue(bool wait) {
    ControlWithAccept(svcctl::kServicePauseContinue, TServiceAccept::saPauseContinue, "Service cannot be continued",
                      svcctl::kServiceControlContinue, svcctl::kServiceRunning, wait);
}

// Asks twice: the call without a buffer must fail with kErrorInsufficientBuffer and yields the
// size that the second call passes. The answer is checked in locals, so an unknown type or start
// type leaves the cached fields as they were.
void TServiceInfo::QueryConfig() {
    const TServiceInfoHandleScope scope(*this, svcctl::kServiceQueryConfig);
    svcctl::ServiceConfig config;
    std::uint32_t bytesNeeded = 0;
    if (FServiceManager.Api().QueryConfig(FHandle, 0, config, bytesNeeded))
        AssertionFailure("the configuration query succeeded without a buffer");
    if (FServiceManager.Api().LastError() != svcctl::kErrorInsufficientBuffer) RaiseLastOSError();
    if (!FServiceManager.Api().QueryConfig(FHandle, bytesNeeded, config, bytesNeeded)) RaiseLastOSError();

    // A type of 0x110, interactive and own process, leaves 0x10 here, so FOwnProcess and
    // FInteractive both become true; 0x20 alone makes both false.
    const std::uint32_t processBits =
        config.serviceType & (svcctl::kServiceWin32OwnProcess | svcctl::kServiceWin32ShareProcess);
    if (processBits == 0) AssertionFailure("the service type is neither own process nor shared process");
    TServiceStartup startType;
    switch (config.startType) {
    case svcctl::kStartAuto:
        startType = TServiceStartup::ssAutomatic;
        break;
    case svcctl::kStartDemand:
        startType = TServiceStartup::ssManual;
        break;
    case svcctl::kStartDisabled:
        startType = TServiceStartup::ssDisabled;
        break;
    default:
        throw Exception("Service Start Type unknown");
    }
    // Only a complete read replaces what was known.
    FOwnProcess = processBits == svcctl::kServiceWin32OwnProcess;
    FInteractive = (config.serviceType & svcctl::kServiceInteractiveProcess) != 0;
    FStartType = startType;
    FBinaryPath = config.binaryPathName;
    FUserName = config.serviceStartName;
    FConfigQueried = true;
}

// Without Live the configuration is read on first use and then kept. If that first read fails,
// FConfigQueried stays false and the next getter tries again.
void TServiceInfo::QueryConfigIfNeeded() {
    if (FLive || !FConfigQueried) QueryConfig();
}

bool TServiceInfo::OwnProcess() {
    QueryConfigIfNeeded();
    return FOwnProcess;
}

bool TServiceInfo::Interactive() {
    QueryConfigIfNeeded();
    return FInteractive;
}

TServiceStartup TServiceInfo::StartType() {
    QueryConfigIfNeeded();
    return FStartType;
}

// The reference is to the cached member, so a later configuration read changes the text behind it;
// copy the text to keep it.
const std::string& TServiceInfo::BinaryPath() {
    QueryConfigIfNeeded();
    return FBinaryPath;
}

const std::string& TServiceInfo::UserName() {
    QueryConfigIfNeeded();
    return FUserName;
}

void TServiceInfo::SetStartType(TServiceStartup value) {
    // Compares against a fresh read rather than the cache, so the lock is taken only when there is
    // a change to make.
    QueryConfig();
    if (FStartType == value) return;
    FServiceManager.LockDatabase();
    try {
        // The scope ends inside the try block, so the handle is closed before the database is
        // unlocked, on success and on failure.
        const TServiceInfoHandleScope scope(*this, svcctl::kServiceChangeConfig);
        if (!FServiceManager.Api().ChangeConfig(FHandle, svcctl::kServiceNoChange, StartTypeCode(value),
                                                svcctl::kServiceNoChange))
            RaiseLastOSError();
    } catch (...) {
        try {
            FServiceManager.UnlockDatabase();
        } catch (...) {
            // The change's own failure is the one to report.
        }
        throw;
    }
    FServiceManager.UnlockDatabase();
    FStartType = value;
}

// Maps the dependents' names to the manager's own entries, so one absent from its list raises
// "Service not found". The flag is set last: after a failure the next call starts over from an
// empty list. A search that succeeded is kept, even with Live on.
void TServiceInfo::SearchDependents() {
    FDependents.clear();
    FDependentsSearched = false;
    const TServiceInfoHandleScope scope(*this, svcctl::kServiceEnumerateDependents);
    std::vector<svcctl::ServiceEntry> entries;
    std::uint32_t bytesNeeded = 0;
    if (!FServiceManager.Api().EnumDependents(FHandle, svcctl::kServiceStateAll, 0, entries, bytesNeeded)) {
        if (FServiceManager.Api().LastError() != svcctl::kErrorMoreData) RaiseLastOSError();
        entries.clear();
        if (!FServiceManager.Api().EnumDependents(FHandle, svcctl::kServiceStateAll, bytesNeeded, entries,
                                                  bytesNeeded))
            RaiseLastOSError();
        for (const auto& entry : entries) FDependents.push_back(&FServiceManager.GetServiceByName(entry.serviceName));
    }
    FDependentsSearched = true;
}

std::int32_t TServiceInfo::DependentCount() {
    if (!FDependentsSearched) SearchDependents();
    return static_cast<std::int32_t>(FDependents.size());
}

TServiceInfo& TServiceInfo::GetDependent(std::int32_t index) {
    if (!FDependentsSearched) SearchDependents();
    if (index < 0 || index >= static_cast<std::int32_t>(FDependents.size())) throw Exception("Index out of bounds");
    return *FDependents[static_cast<std::size_t>(index)];
}
