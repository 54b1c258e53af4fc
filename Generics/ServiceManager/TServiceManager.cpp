/*
 * Connects to one machine's service manager, lists its services, and runs sc.exe to create or
 * delete one. A non-null FManager is what makes the manager active; entries, lock and connection
 * are released in that order. The entries call back into this class for the backend, the
 * connection handle, the database lock and error texts. CreateService and DeleteService take a
 * separate path through a launched process and touch neither the connection nor the list, so a new
 * service shows up only after a rebuild.
 */
#include "Generics/ServiceManager/TServiceManager.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/svcctl/CommandLineArgument.h"

#include <utility>

namespace {

constexpr std::uint32_t kToolPollMs = 50; // slice of the wait for the tool between message rounds
constexpr char kCreateError[] = "ERROR Creating Service !\r\n";
constexpr char kDeleteError[] = "ERROR Deleting Service !\r\n";

// Closes the launched tool's process handle on every path.
class ProcessHandle {
public:
    ProcessHandle(svcctl::ServiceControl& api, svcctl::Handle handle) : api_(api), handle_(handle) {}
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle() { api_.CloseProcess(handle_); }
    svcctl::Handle Get() const { return handle_; }

private:
    svcctl::ServiceControl& api_;
    svcctl::Handle handle_;
};

} // namespace

TServiceManager::TServiceManager() : TServiceManager(svcctl::CurrentServiceBackend()) {}

TServiceManager::TServiceManager(svcctl::ServiceBackend backend) : FBackend(std::move(backend)) {
    // Checked once here, because Api and Clock dereference these pointers without a test.
    if (!FBackend.api || !FBackend.clock) throw Exception("TServiceManager needs a service-control backend");
}

TServiceManager::~TServiceManager() { Disconnect(); }

void TServiceManager::RaiseLastOSError() const {
    // The code is read before anything else, as a further call could replace it. Callers' handle
    // scopes close only once the exception leaves here, so their closing calls come too late to
    // disturb it.
    const std::uint32_t code = Api().LastError();
    std::string text = Api().ErrorText(code);
    if (text.empty()) text = "A call to an OS function failed";
    throw Exception(text);
}

void TServiceManager::SetActive(bool active) {
    if (active == Active()) return;
    if (active) {
        std::uint32_t platformId = 0;
        if (!Api().PlatformId(platformId)) RaiseLastOSError();
        if (platformId != svcctl::kPlatformWin32Nt)
            throw Exception("This program only works on Windows NT, 2000 or XP");
        std::uint32_t access = svcctl::kScManagerConnect | svcctl::kScManagerEnumerateService;
        // The lock right has to be asked for on connecting, so FAllowLocking must not change while
        // the manager is active.
        if (FAllowLocking) access |= svcctl::kScManagerLock;
        const svcctl::Handle manager = Api().OpenManager(FMachineName, access);
        if (manager == svcctl::kNullHandle) RaiseLastOSError();
        // Stored before the rebuild, which raises unless Active is true; a failed rebuild
        // therefore has to disconnect to get back to inactive.
        FManager = manager;
        try {
            RebuildServicesList();
        } catch (...) {
            Disconnect();
            throw;
        }
        return;
    }
    ClearServices();
    // An unlock failure is held back until the connection is closed, so the manager ends up
    // inactive even when this raises.
    std::string unlockError;
    if (FLock != svcctl::kNullHandle) {
        try {
            UnlockDatabase();
        } catch (const std::exception& e) {
            unlockError = e.what();
        }
    }
    Disconnect();
    if (!unlockError.empty()) throw Exception(unlockError);
}

// Skips handles that are already null, so the destructor, a failed activation and a deactivation
// can all call it. It must not throw, so the result of the unlock is ignored.
void TServiceManager::Disconnect() noexcept {
    ClearServices();
    if (FLock != svcctl::kNullHandle) Api().UnlockDatabase(FLock);
    FLock = svcctl::kNullHandle;
    if (FManager != svcctl::kNullHandle) Api().CloseServiceHandle(FManager);
    FManager = svcctl::kNullHandle;
}

void TServiceManager::SetMachineName(const std::string& name) {
    if (Active()) throw Exception("Cannot change machine name while active");
    FMachineName = name;
}

void TServiceManager::SetAllowLocking(bool allow) {
    if (Active()) throw Exception("Cannot change allow locking while active");
    FAllowLocking = allow;
}

TServiceInfo& TServiceManager::GetService(std::int32_t index) {
    if (index < 0 || index >= ServiceCount()) throw Exception("Index out of bounds");
    return *FServices[static_cast<std::size_t>(index)];
}

TServiceInfo& TServiceManager::GetServiceByName(const std::string& name) {
    for (const auto& service : FServices)
        if (SameTextAscii(service->ServiceName(), name)) return *service;
    throw Exception("Service not found");
}

void TServiceManager::RebuildServicesList() {
    if (!Active()) throw Exception("BuildServicesList only works when active");
    // Destroys the old entries, which invalidates references handed out earlier. The query that
    // follows passes no buffer: success means there are no services, and kErrorMoreData supplies
    // the size for the next call.
    ClearServices();

    std::vector<svcctl::ServiceEntry> entries;
    std::uint32_t bytesNeeded = 0;
    std::uint32_t resume = 0;
    if (Api().EnumServices(FManager, svcctl::kServiceWin32, svcctl::kServiceStateAll, 0, entries, bytesNeeded,
                           resume))
        return; // nothing to list
    if (Api().LastError() != svcctl::kErrorMoreData) RaiseLastOSError();
    entries.clear();

    // A busy machine may answer "more data" again: keep asking from the resume position until the
    // list is complete. A failure, or an answer that makes no progress, leaves the list empty.
    for (;;) {
        // The call overwrites bytesNeeded, so the size sent is kept for comparison. If 4000 bytes
        // were sent, the loop goes on when entries were added or when more than 4000 are now asked
        // for; with neither, the same request could repeat without end.
        const std::uint32_t bufferBytes = bytesNeeded;
        const std::size_t before = entries.size();
        if (Api().EnumServices(FManager, svcctl::kServiceWin32, svcctl::kServiceStateAll, bufferBytes, entries,
                               bytesNeeded, resume))
            break;
        const bool progressed = entries.size() > before || bytesNeeded > bufferBytes;
        if (Api().LastError() != svcctl::kErrorMoreData || !progressed) return;
    }

    // Reached only with a complete answer. Each entry's Index equals its position in FServices,
    // which is what GetService takes.
    FServices.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        FServices.push_back(std::unique_ptr<TServiceInfo>(new TServiceInfo(*this, static_cast<std::int32_t>(i), entries[i])));
}

void TServiceManager::ClearServices() noexcept { FServices.clear(); }

void TServiceManager::LockDatabase() {
    if (!FAllowLocking) throw Exception("Locking of the service manager not allowed!");
    const svcctl::Handle lock = Api().LockDatabase(FManager);
    if (lock == svcctl::kNullHandle) RaiseLastOSError();
    FLock = lock;
}

void TServiceManager::UnlockDatabase() {
    if (FLock == svcctl::kNullHandle) return;
    // Cleared before the call, so that Disconnect doesn't try a failed unlock again.
    const svcctl::Handle lock = std::exchange(FLock, svcctl::kNullHandle);
    if (!Api().UnlockDatabase(lock)) RaiseLastOSError();
}

void TServiceManager::CreateService(TApplicationObject& application, const std::string& name,
                                    const std::string& displayName, const std::string& path) {
    // The stored path is quoted so that a folder with blanks can never make Windows run another
    // program; the tool wants a blank after each "=".
    const std::string parameters = "create " + svcctl::QuoteCommandLineArgument(name) + " binPath= " +
                                   svcctl::QuoteCommandLineArgument("\"" + path + "\"", true) +
                                   " start= auto DisplayName= " +
                                   svcctl::QuoteCommandLineArgument(displayName, true);
    // The prefix goes in front of whatever failed, so exit code 1 reads "ERROR Creating Service
    // !\r\nsc.exe failed with exit code 1".
    try {
        RunServiceTool(application, parameters);
    } catch (const std::exception& e) {
        throw Exception(kCreateError + std::string(e.what()));
    }
}

void TServiceManager::DeleteService(TApplicationObject& application, const std::string& name) {
    try {
        RunServiceTool(application, "delete " + svcctl::QuoteCommandLineArgument(name));
    } catch (const std::exception& e) {
        throw Exception(kDeleteError + std::string(e.what()));
    }
}

void TServiceManager::RunServiceTool(TApplicationObject& application, const std::string& parameters) {
    // Launched by its full system path, never through the search path.
    std::string folder;
    if (!Api().SystemDirectory(folder)) RaiseLastOSError();
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    const std::string tool = folder + "sc.exe";

    const svcctl::Handle launched = Api().LaunchProcess(tool, parameters, svcctl::kShowNormal);
    if (launched == svcctl::kNullHandle) RaiseLastOSError();
    // Takes over the handle after the null check, so the destructor has a real one to close, on
    // the throws below as well.
    const ProcessHandle process(Api(), launched);

    for (;;) {
        application.ProcessMessages();
        const svcctl::WaitResult result = Api().WaitForProcess(process.Get(), kToolPollMs);
        if (result == svcctl::WaitResult::Exited) break;
        if (result == svcctl::WaitResult::Failed) RaiseLastOSError();
        // Tested after the wait, so a tool that ended in this slice counts as finished even while
        // the application is closing. The throw ends the wait; no call here ends the tool itself.
        if (application.Terminated())
            throw Exception("sc.exe had not finished when the application closed");
    }

    std::uint32_t exitCode = 0;
    if (!Api().ProcessExitCode(process.Get(), exitCode)) RaiseLastOSError();
    if (exitCode == 0) return;
    // sc.exe on Windows exits with the Win32 error of the call that failed; 1 is the generic failure
    // code of console programs (Wine's sc.exe exits with it for every failure), not "Invalid function".
    std::string message = "sc.exe failed with exit code " + std::to_string(exitCode);
    // Code 5 gives "sc.exe failed with exit code 5: " and the system's text for 5; code 1, or a
    // code without a text, gives the number alone.
    if (exitCode != 1) {
        const std::string text = Api().ErrorText(exitCode);
        if (!text.empty()) message += ": " + text;
    }
    throw Exception(message);
}
