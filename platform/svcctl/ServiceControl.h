#pragma once
// The calls the service manager makes of the Windows service control manager and of the shell,
// behind one interface: the real API on Windows, a stand-in elsewhere, a simulation in tests.
//
// Every call reports failure the Win32 way: a false or null result, with the error code left for
// LastError() on the calling thread. Texts are UTF-8. Handles are opaque; 0 is the null handle.
// One instance may serve several threads; each thread has its own last error.

#include <cstdint>
#include <string>
#include <vector>

namespace svcctl {

using Handle = std::uintptr_t;
inline constexpr Handle kNullHandle = 0;

// Win32 error codes the callers look at.
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorCallNotImplemented = 120;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kErrorServiceDoesNotExist = 1060;

// GetVersionEx platform id of the NT family.
inline constexpr std::uint32_t kPlatformWin32Nt = 2;
inline constexpr std::uint32_t kPlatformWin32Windows = 1;

// Service control manager access rights.
inline constexpr std::uint32_t kScManagerConnect = 0x1;
inline constexpr std::uint32_t kScManagerEnumerateService = 0x4;
inline constexpr std::uint32_t kScManagerLock = 0x8;

// Service access rights.
inline constexpr std::uint32_t kServiceQueryConfig = 0x1;
inline constexpr std::uint32_t kServiceChangeConfig = 0x2;
inline constexpr std::uint32_t kServiceQueryStatus = 0x4;
inline constexpr std::uint32_t kServiceEnumerateDependents = 0x8;
inline constexpr std::uint32_t kServiceStart = 0x10;
inline constexpr std::uint32_t kServiceStop = 0x20;
inline constexpr std::uint32_t kServicePauseContinue = 0x40;

// Service types, enumeration state filter, controls, the no-change value.
inline constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr std::uint32_t kServiceWin32ShareProcess = 0x20;
inline constexpr std::uint32_t kServiceWin32 = 0x30;
inline constexpr std::uint32_t kServiceInteractiveProcess = 0x100;
inline constexpr std::uint32_t kServiceStateAll = 3;
inline constexpr std::uint32_t kServiceControlStop = 1;
inline constexpr std::uint32_t kServiceControlPause = 2;
inline constexpr std::uint32_t kServiceControlContinue = 3;
inline constexpr std::uint32_t kServiceNoChange = 0xFFFFFFFF;

// Current-state codes and controls-accepted bits.
inline constexpr std::uint32_t kServiceStopped = 1;
inline constexpr std::uint32_t kServiceStartPending = 2;
inline constexpr std::uint32_t kServiceStopPending = 3;
inline constexpr std::uint32_t kServiceRunning = 4;
inline constexpr std::uint32_t kServiceContinuePending = 5;
inline constexpr std::uint32_t kServicePausePending = 6;
inline constexpr std::uint32_t kServicePaused = 7;
inline constexpr std::uint32_t kAcceptStop = 0x1;
inline constexpr std::uint32_t kAcceptPauseContinue = 0x2;
inline constexpr std::uint32_t kAcceptShutdown = 0x4;

// Start types.
inline constexpr std::uint32_t kStartAuto = 2;
inline constexpr std::uint32_t kStartDemand = 3;
inline constexpr std::uint32_t kStartDisabled = 4;

// Show state of the launched tool's window (SW_SHOWNORMAL).
inline constexpr int kShowNormal = 1;

// SERVICE_STATUS: seven unsigned 32-bit words, in this order.
struct ServiceStatus {
    std::uint32_t serviceType = 0;
    std::uint32_t currentState = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
    bool operator==(const ServiceStatus&) const = default;
};

// One entry of an enumeration (ENUM_SERVICE_STATUS).
struct ServiceEntry {
    std::string serviceName;
    std::string displayName;
    ServiceStatus status;
};

// The fields of QUERY_SERVICE_CONFIG the manager reads.
struct ServiceConfig {
    std::uint32_t serviceType = 0;
    std::uint32_t startType = 0;
    std::uint32_t errorControl = 0;
    std::string binaryPathName;
    std::string serviceStartName;
    std::string displayName;
};

enum class WaitResult { Exited, TimedOut, Failed };

class ServiceControl {
public:
    virtual ~ServiceControl() = default;

    // GetVersionEx: the platform id of the running system.
    virtual bool PlatformId(std::uint32_t& platformId) = 0;
    // The operating system's text for an error code (FormatMessage), without a trailing newline.
    virtual std::string ErrorText(std::uint32_t code) = 0;
    virtual std::uint32_t LastError() = 0;

    // OpenSCManager on the active database; an empty machine is the local one.
    virtual Handle OpenManager(const std::string& machineName, std::uint32_t access) = 0;
    virtual bool CloseServiceHandle(Handle handle) = 0;

    // EnumServicesStatus. `bufferBytes` is the size of the caller's buffer (0: none, to learn the
    // size). Entries that fit are appended to `entries`; `bytesNeeded` is what the rest needs;
    // `resumeHandle` is carried from call to call. Fails with kErrorMoreData when not all fit,
    // having returned those that did.
    virtual bool EnumServices(Handle manager, std::uint32_t serviceType, std::uint32_t serviceState,
                              std::uint32_t bufferBytes, std::vector<ServiceEntry>& entries,
                              std::uint32_t& bytesNeeded, std::uint32_t& resumeHandle) = 0;

    virtual Handle OpenServiceByName(Handle manager, const std::string& serviceName,
                                     std::uint32_t access) = 0;
    virtual bool QueryStatus(Handle service, ServiceStatus& status) = 0;
    // StartService with no arguments.
    virtual bool Start(Handle service) = 0;
    // ControlService; `status` receives the status the manager answers with.
    virtual bool Control(Handle service, std::uint32_t control, ServiceStatus& status) = 0;

    // EnumDependentServices, with the same buffer sizing as EnumServices (no resume).
    virtual bool EnumDependents(Handle service, std::uint32_t serviceState, std::uint32_t bufferBytes,
                                std::vector<ServiceEntry>& entries, std::uint32_t& bytesNeeded) = 0;
    // QueryServiceConfig; with bufferBytes 0 it fails with kErrorInsufficientBuffer and the size.
    virtual bool QueryConfig(Handle service, std::uint32_t bufferBytes, ServiceConfig& config,
                             std::uint32_t& bytesNeeded) = 0;
    // ChangeServiceConfig of the three words; every other item is left unchanged.
    virtual bool ChangeConfig(Handle service, std::uint32_t serviceType, std::uint32_t startType,
                              std::uint32_t errorControl) = 0;

    virtual Handle LockDatabase(Handle manager) = 0;
    virtual bool UnlockDatabase(Handle lock) = 0;

    // The system folder (GetSystemDirectory), where the service-control tool lives.
    virtual bool SystemDirectory(std::string& path) = 0;
    // ShellExecuteEx of `program` with `parameters`, default verb, no working directory, the given
    // show state, keeping the process handle.
    virtual Handle LaunchProcess(const std::string& program, const std::string& parameters,
                                 int showCommand) = 0;
    // Waits up to `timeoutMs` for the process to end.
    virtual WaitResult WaitForProcess(Handle process, std::uint32_t timeoutMs) = 0;
    virtual bool ProcessExitCode(Handle process, std::uint32_t& exitCode) = 0;
    virtual void CloseProcess(Handle process) = 0;
};

} // namespace svcctl
