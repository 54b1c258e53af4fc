/*
 * Answers service control calls from scripted in-memory records and a simulated clock, so code
 * that manages services can be tested without touching a real service. A test adds services and
 * scripts failures. Calls made through the backend then usually pass the gate, lock the state,
 * write a log line, check the handle, consult the scripted failures and only then act. A start,
 * stop, pause or continue request does not run anything: it installs a list of timed phases, and
 * the status is worked out from them whenever it is asked for. Time moves only when Sleep is
 * called, so a caller that polls and sleeps drives the services through their phases.
 */
#include "SimulatedServiceControl.h"

#include "platform/base/Text.h"
#include "platform/svcctl/Win32ErrorText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace svcsim {

namespace {

// Kept per thread, as Windows does with GetLastError: LastError must be called on the thread whose
// call failed. Successful calls leave the old value in place, so it means something only right
// after a failure.
thread_local std::uint32_t last_error = 0;

constexpr std::uint32_t kErrorServiceAlreadyRunning = 1056;
constexpr std::uint32_t kErrorInvalidServiceControl = 1052;
constexpr std::uint32_t kErrorServiceDatabaseLocked = 1055;
constexpr std::uint32_t kErrorServiceCannotAcceptCtrl = 1061;
constexpr std::uint32_t kErrorServiceNotActive = 1062;
constexpr std::uint32_t kStillActive = 259;

// The longest result, 0xFFFFFFFF, is 10 characters and a terminator, so 16 bytes are enough. Tests
// compare log lines as text, so the upper-case digits without padding matter: 20 gives 0x14.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Control refuses requests in these states, because a service between two states cannot take
// another control.
bool Pending(std::uint32_t state) {
    return state == svcctl::kServiceStartPending || state == svcctl::kServiceStopPending ||
           state == svcctl::kServiceContinuePending || state == svcctl::kServicePausePending;
}

// Two bytes per UTF-16 unit plus a two-byte terminator: a three-letter ASCII name takes 2 * (3 +
// 1) = 8 bytes.
std::uint32_t Utf16Bytes(const std::string& text) {
    return static_cast<std::uint32_t>(2 * (Utf16Length(text) + 1));
}

} // namespace

SimulatedServiceControl::SimulatedServiceControl() = default;

// The same object serves as api and clock, so a Sleep on the clock is what moves the status the
// api reports. Both members share ownership of it.
svcctl::ServiceBackend SimulatedServiceControl::Backend(const std::shared_ptr<SimulatedServiceControl>& simulation) {
    return {simulation, simulation};
}

// ---------------------------------------------------------------- scripting

void SimulatedServiceControl::AddService(SimulatedService service) {
    std::lock_guard lock(mutex_);
    // The key must be taken before the service is moved into the record below. Lower case makes
    // lookups ignore the case of ASCII letters.
    const std::string key = AsciiLower(service.name);
    Running running;
    running.base.serviceType = service.serviceType;
    running.base.currentState = service.state;
    running.base.checkPoint = service.checkPoint;
    running.base.waitHint = service.waitHint;
    running.phases = service.timeline;
    // Timeline phases count from time zero and not from the moment of adding: with the clock at
    // 500, a phase at 300 already shows.
    running.phasesStart = 0;
    running.script = std::move(service);
    // Adding a name again replaces its record but keeps its place in the enumeration, and keeps
    // the key from being listed twice.
    if (services_.find(key) == services_.end()) order_.push_back(key);
    services_[key] = std::move(running);
}

void SimulatedServiceControl::RemoveService(const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::string key = AsciiLower(name);
    services_.erase(key);
    // Must go together with the erase above, since EnumServices looks up each key in order_ with
    // at(), which throws for a missing one. Service handles that are still open stay in open_;
    // using one then reports that the service does not exist.
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
}

void SimulatedServiceControl::SetPlatformId(std::uint32_t platformId) {
    std::lock_guard lock(mutex_);
    platformId_ = platformId;
}

void SimulatedServiceControl::FailCall(const std::string& call, std::uint32_t error, int skip, int times) {
    std::lock_guard lock(mutex_);
    // Failures for one call queue up, and Failing turns to the next when the one before is used
    // up. Adding (skip 0, times 1) and then (skip 1, times 1) makes the first call fail, the
    // second pass and the third fail.
    failures_[call].push_back({error, skip, times});
}

void SimulatedServiceControl::SetMaxEntriesPerAnswer(std::size_t count) {
    std::lock_guard lock(mutex_);
    maxEntries_ = count;
}

void SimulatedServiceControl::SetConfigAnswersWithoutBuffer(bool answers) {
    std::lock_guard lock(mutex_);
    configWithoutBuffer_ = answers;
}

void SimulatedServiceControl::SetToolScript(ToolScript script) {
    std::lock_guard lock(mutex_);
    tool_ = std::move(script);
}

void SimulatedServiceControl::HoldAtGate(const std::string& call) {
    std::lock_guard lock(gateMutex_);
    // Takes effect only for methods that pass their own name to EnterGate. Holding
    // CloseServiceHandle or SystemDirectory, for example, stops nothing.
    gated_.insert(call);
}

bool SimulatedServiceControl::WaitUntilHeld(int timeoutMs) {
    std::unique_lock lock(gateMutex_);
    // Returns false if the time runs out with no call held. The predicate also covers a call that
    // reached the gate before this wait began.
    return gateChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return held_ > 0; });
}

void SimulatedServiceControl::ReleaseGate() {
    std::lock_guard lock(gateMutex_);
    // Opens the gate for all names at once; there is no release for a single call.
    gated_.clear();
    gateChanged_.notify_all();
}

// Must run before the caller locks mutex_. A held call then blocks only itself, and the test can
// still read statuses, logs and counts while it waits.
void SimulatedServiceControl::EnterGate(const std::string& call) {
    std::unique_lock lock(gateMutex_);
    if (gated_.count(call) == 0) return;
    ++held_;
    // One condition variable serves both directions: this wakes a test in WaitUntilHeld, while
    // ReleaseGate wakes the held calls. Hence notify_all and a predicate on both sides.
    gateChanged_.notify_all();
    gateChanged_.wait(lock, [&] { return gated_.count(call) == 0; });
    --held_;
}

// ---------------------------------------------------------------- observing

svcctl::ServiceStatus SimulatedServiceControl::StatusOf(const std::string& name) {
    std::lock_guard lock(mutex_);
    const Running* service = Find(name);
    // An unknown name gives a default status, so use HasService to tell it from a real one. The
    // observers skip the gate, the log and the scripted failures, so looking does not disturb the
    // test.
    return service ? StatusNow(*service) : svcctl::ServiceStatus{};
}

std::uint32_t SimulatedServiceControl::StartTypeOf(const std::string& name) {
    std::lock_guard lock(mutex_);
    const Running* service = Find(name);
    return service ? service->script.startType : 0;
}

bool SimulatedServiceControl::HasService(const std::string& name) {
    std::lock_guard lock(mutex_);
    return Find(name) != nullptr;
}

std::vector<std::string> SimulatedServiceControl::Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t SimulatedServiceControl::CountCalls(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& call) {
        // Failure lines begin with the call's name too: a failed start logs both "Start NAME" and
        // "Start failed 5", and the prefix "Start" counts both.
        return call.compare(0, prefix.size(), prefix) == 0;
    }));
}

std::vector<std::uint32_t> SimulatedServiceControl::Sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

std::uint64_t SimulatedServiceControl::Now() {
    std::lock_guard lock(mutex_);
    return now_;
}

std::vector<ToolRun> SimulatedServiceControl::ToolRuns() {
    std::lock_guard lock(mutex_);
    return toolRuns_;
}

std::size_t SimulatedServiceControl::OpenHandles() {
    std::lock_guard lock(mutex_);
    // Process handles live in their own map, so both sizes are needed. A database lock counts as
    // well, since it is an entry in open_.
    return open_.size() + processes_.size();
}

bool SimulatedServiceControl::DatabaseLocked() {
    std::lock_guard lock(mutex_);
    return locked_;
}

std::size_t SimulatedServiceControl::ManagersOpened() {
    std::lock_guard lock(mutex_);
    return managersOpened_;
}

// ---------------------------------------------------------------- internals

bool SimulatedServiceControl::Failing(const std::string& call) {
    auto found = failures_.find(call);
    if (found == failures_.end()) return false;
    for (Failure& failure : found->second) {
        // This one is spent, so the next in the queue takes over.
        if (failure.times == 0) continue;
        if (failure.skip > 0) {
            --failure.skip;
            // Returning here, and not going on, keeps a later failure from counting the same call.
            // With skip 1 and times 2, the first call passes, the second and third fail, and the
            // fourth passes.
            return false;
        }
        // A negative count is left alone, which is what makes -1 fail for good.
        if (failure.times > 0) --failure.times;
        last_error = failure.error;
        Log(call + " failed " + std::to_string(failure.error));
        return true;
    }
    return false;
}

template <class R>
R SimulatedServiceControl::Error(std::uint32_t code, R result) {
    // Setting the code and returning the result in one expression lets a caller fail in a single
    // return statement, whether its result is a bool or a handle.
    last_error = code;
    return result;
}

void SimulatedServiceControl::Log(std::string line) { calls_.push_back(std::move(line)); }

SimulatedServiceControl::Running* SimulatedServiceControl::Find(const std::string& name) {
    auto found = services_.find(AsciiLower(name));
    return found == services_.end() ? nullptr : &found->second;
}

// Turns a handle into its service, checking the kind of handle first, then its access rights, then
// that the service still exists. The error is handed back and not set, so callers can write their
// log line before they fail; on success it is left untouched.
SimulatedServiceControl::Running* SimulatedServiceControl::ServiceOf(svcctl::Handle handle, std::uint32_t neededAccess,
                                                                     std::uint32_t& error) {
    auto open = open_.find(handle);
    if (open == open_.end() || open->second.kind != Kind::Service) {
        error = svcctl::kErrorInvalidHandle;
        return nullptr;
    }
    // Every needed right must have been granted when the handle was opened. Needing 0x10 with 0x14
    // granted leaves no bits; with 0x4 granted, 0x10 remains and access is denied.
    if ((neededAccess & ~open->second.access) != 0) {
        error = svcctl::kErrorAccessDenied;
        return nullptr;
    }
    // The handle holds a name and not a pointer, so it cannot dangle when a service is removed,
    // and it finds the new record if the service is added again.
    Running* service = Find(open->second.name);
    if (service == nullptr) error = svcctl::kErrorServiceDoesNotExist;
    return service;
}

svcctl::ServiceStatus SimulatedServiceControl::StatusNow(const Running& service) const {
    svcctl::ServiceStatus status = service.base;
    for (const Phase& phase : service.phases) {
        // The last phase already reached wins, so phases must be listed in rising order of time:
        // the first one in the future ends the search. With a start at 1000 and phases at 0 and
        // 300, time 1299 shows the first and 1300 the second.
        if (service.phasesStart + phase.atMs > now_) break;
        status.currentState = phase.state;
        status.checkPoint = phase.checkPoint;
        status.waitHint = phase.waitHint;
    }
    // Read from the script and not from base, so a type set by ChangeConfig shows at once.
    status.serviceType = service.script.serviceType;
    const bool up = status.currentState == svcctl::kServiceRunning || status.currentState == svcctl::kServicePaused;
    status.controlsAccepted = up ? service.script.accepts : 0;
    return status;
}

void SimulatedServiceControl::Request(Running& service, const std::vector<Phase>& script, std::uint32_t target) {
    // Freezes the present status before the old phases are replaced, because StatusNow still needs
    // them. If the new script begins at 200 ms, the service goes on showing this status until
    // then.
    service.base = StatusNow(service);
    service.phases = script.empty() ? std::vector<Phase>{Phase{0, target, 0, 0}} : script;
    service.phasesStart = now_;
}

std::uint32_t SimulatedServiceControl::EntryBytes(const svcctl::ServiceEntry& entry) {
    // ENUM_SERVICE_STATUSW on 64-bit Windows, with its two strings after the records.
    return 48 + Utf16Bytes(entry.serviceName) + Utf16Bytes(entry.displayName);
}

// ---------------------------------------------------------------- svcctl::ServiceControl

bool SimulatedServiceControl::PlatformId(std::uint32_t& platformId) {
    EnterGate("PlatformId");
    std::lock_guard lock(mutex_);
    if (Failing("PlatformId")) return false;
    platformId = platformId_;
    return true;
}

std::string SimulatedServiceControl::ErrorText(std::uint32_t code) { return svcctl::Win32ErrorText(code); }

std::uint32_t SimulatedServiceControl::LastError() { return last_error; }

svcctl::Handle SimulatedServiceControl::OpenManager(const std::string& machineName, std::uint32_t access) {
    EnterGate("OpenManager");
    std::lock_guard lock(mutex_);
    // Logged before the failure check, so a scripted failure still leaves the attempt in the log,
    // followed by its failure line.
    Log("OpenManager " + machineName + " " + Hex(access));
    if (Failing("OpenManager")) return svcctl::kNullHandle;
    // Services, managers, locks and processes draw from one counter that only goes up. A closed
    // handle's number is therefore not given out again, and a process handle is never found in
    // open_.
    const svcctl::Handle handle = nextHandle_++;
    open_[handle] = {Kind::Manager, machineName, access};
    ++managersOpened_;
    return handle;
}

bool SimulatedServiceControl::CloseServiceHandle(svcctl::Handle handle) {
    std::lock_guard lock(mutex_);
    auto open = open_.find(handle);
    // A database lock is given back through UnlockDatabase and a process through CloseProcess;
    // this call accepts manager and service handles.
    if (open == open_.end() || open->second.kind == Kind::Lock || open->second.kind == Kind::Process)
        return Error(svcctl::kErrorInvalidHandle, false);
    Log("CloseServiceHandle " + open->second.name);
    open_.erase(open);
    return true;
}

bool SimulatedServiceControl::EnumServices(svcctl::Handle manager, std::uint32_t serviceType,
                                           std::uint32_t serviceState, std::uint32_t bufferBytes,
                                           std::vector<svcctl::ServiceEntry>& entries, std::uint32_t& bytesNeeded,
                                           std::uint32_t& resumeHandle) {
    EnterGate("EnumServices");
    std::lock_guard lock(mutex_);
    Log("EnumServices " + Hex(serviceType) + " " + std::to_string(serviceState) + " " + std::to_string(bufferBytes) +
        " " + std::to_string(resumeHandle));
    bytesNeeded = 0;
    auto open = open_.find(manager);
    if (open == open_.end() || open->second.kind != Kind::Manager) return Error(svcctl::kErrorInvalidHandle, false);
    if ((open->second.access & svcctl::kScManagerEnumerateService) == 0)
        return Error(svcctl::kErrorAccessDenied, false);
    if (Failing("EnumServices")) return false;

    std::vector<svcctl::ServiceEntry> all;
    for (const std::string& key : order_) {
        const Running& service = services_.at(key);
        if ((service.script.serviceType & serviceType) == 0) continue;
        all.push_back({service.script.name, service.script.displayName, StatusNow(service)});
    }
    // The resume handle is simply the index of the next entry in the filtered list. The list is
    // rebuilt on each call, so adding or removing services between rounds shifts what the index
    // points to.
    std::size_t index = resumeHandle;
    std::uint32_t used = 0;
    std::size_t returned = 0;
    // Stops at whichever limit comes first, entry count or buffer size. With five services, room
    // for all and a maximum of two, the rounds return 2, 2 and 1 entries, and the resume handle
    // goes 2, 4, 0.
    while (index < all.size() && returned < maxEntries_ && used + EntryBytes(all[index]) <= bufferBytes) {
        used += EntryBytes(all[index]);
        // Entries are appended, so a caller can collect several rounds in one vector.
        entries.push_back(all[index]);
        ++index;
        ++returned;
    }
    if (index >= all.size()) {
        resumeHandle = 0;
        return true;
    }
    resumeHandle = static_cast<std::uint32_t>(index);
    // Counts only the entries still to come, not those just returned. If not even the first fits,
    // nothing is added and this is the size of the whole remaining list.
    for (std::size_t rest = index; rest < all.size(); ++rest) bytesNeeded += EntryBytes(all[rest]);
    return Error(svcctl::kErrorMoreData, false);
}

svcctl::Handle SimulatedServiceControl::OpenServiceByName(svcctl::Handle manager, const std::string& serviceName,
                                                          std::uint32_t access) {
    EnterGate("OpenServiceByName");
    std::lock_guard lock(mutex_);
    Log("OpenServiceByName " + serviceName + " " + Hex(access));
    auto open = open_.find(manager);
    if (open == open_.end() || open->second.kind != Kind::Manager)
        return Error(svcctl::kErrorInvalidHandle, svcctl::kNullHandle);
    // Comes before the lookup, so a scripted error wins over the one for a missing service.
    if (Failing("OpenServiceByName")) return svcctl::kNullHandle;
    if (Find(serviceName) == nullptr) return Error(svcctl::kErrorServiceDoesNotExist, svcctl::kNullHandle);
    const svcctl::Handle handle = nextHandle_++;
    open_[handle] = {Kind::Service, serviceName, access};
    return handle;
}

bool SimulatedServiceControl::QueryStatus(svcctl::Handle service, svcctl::ServiceStatus& status) {
    EnterGate("QueryStatus");
    std::lock_guard lock(mutex_);
    std::uint32_t error = 0;
    Running* running = ServiceOf(service, svcctl::kServiceQueryStatus, error);
    Log("QueryStatus " + (running ? running->script.name : std::string("?")));
    if (running == nullptr) return Error(error, false);
    if (Failing("QueryStatus")) return false;
    status = StatusNow(*running);
    return true;
}

bool SimulatedServiceControl::Start(svcctl::Handle service) {
    EnterGate("Start");
    std::lock_guard lock(mutex_);
    std::uint32_t error = 0;
    Running* running = ServiceOf(service, svcctl::kServiceStart, error);
    Log("Start " + (running ? running->script.name : std::string("?")));
    if (running == nullptr) return Error(error, false);
    if (Failing("Start")) return false;
    // A pending state counts as already running too; only a fully stopped service can be started.
    if (StatusNow(*running).currentState != svcctl::kServiceStopped) return Error(kErrorServiceAlreadyRunning, false);
    Request(*running, running->script.onStart, svcctl::kServiceRunning);
    return true;
}

bool SimulatedServiceControl::Control(svcctl::Handle service, std::uint32_t control, svcctl::ServiceStatus& status) {
    EnterGate("Control");
    std::lock_guard lock(mutex_);
    // Anything but stop needs the pause and continue right, so an unknown control code on a handle
    // without it is denied access before the switch is reached.
    const std::uint32_t needed =
        control == svcctl::kServiceControlStop ? svcctl::kServiceStop : svcctl::kServicePauseContinue;
    std::uint32_t error = 0;
    Running* running = ServiceOf(service, needed, error);
    Log("Control " + (running ? running->script.name : std::string("?")) + " " + std::to_string(control));
    if (running == nullptr) return Error(error, false);
    if (Failing("Control")) return false;

    const svcctl::ServiceStatus now = StatusNow(*running);
    // The order picks the error: a stopped or pending service accepts no controls, so testing the
    // accepted bits first would report both as an invalid control.
    if (now.currentState == svcctl::kServiceStopped) return Error(kErrorServiceNotActive, false);
    if (Pending(now.currentState)) return Error(kErrorServiceCannotAcceptCtrl, false);
    switch (control) {
    case svcctl::kServiceControlStop:
        if ((now.controlsAccepted & svcctl::kAcceptStop) == 0) return Error(kErrorInvalidServiceControl, false);
        Request(*running, running->script.onStop, svcctl::kServiceStopped);
        break;
    case svcctl::kServiceControlPause:
    case svcctl::kServiceControlContinue:
        if ((now.controlsAccepted & svcctl::kAcceptPauseContinue) == 0)
            return Error(kErrorInvalidServiceControl, false);
        if (control == svcctl::kServiceControlPause)
            Request(*running, running->script.onPause, svcctl::kServicePaused);
        else
            Request(*running, running->script.onContinue, svcctl::kServiceRunning);
        break;
    default:
        return Error(kErrorInvalidServiceControl, false);
    }
    // Read again after the request, so the caller sees its effect. With a stop script of stop
    // pending at 0 and stopped at 500, this returns stop pending, and stopped appears after 500 ms
    // of Sleep.
    status = StatusNow(*running);
    return true;
}

bool SimulatedServiceControl::EnumDependents(svcctl::Handle service, std::uint32_t serviceState,
                                             std::uint32_t bufferBytes, std::vector<svcctl::ServiceEntry>& entries,
                                             std::uint32_t& bytesNeeded) {
    EnterGate("EnumDependents");
    std::lock_guard lock(mutex_);
    std::uint32_t error = 0;
    Running* running = ServiceOf(service, svcctl::kServiceEnumerateDependents, error);
    Log("EnumDependents " + (running ? running->script.name : std::string("?")) + " " +
        std::to_string(serviceState) + " " + std::to_string(bufferBytes));
    bytesNeeded = 0;
    if (running == nullptr) return Error(error, false);
    if (Failing("EnumDependents")) return false;

    std::vector<svcctl::ServiceEntry> all;
    for (const std::string& name : running->script.dependents) {
        const Running* dependent = Find(name);
        // A dependent that was never added is still listed, under its own name and with a default
        // status.
        all.push_back({name, dependent ? dependent->script.displayName : name,
                       dependent ? StatusNow(*dependent) : svcctl::ServiceStatus{}});
    }
    std::uint32_t total = 0;
    for (const auto& entry : all) total += EntryBytes(entry);
    // All or nothing, with no resume handle: entries of 80 and 72 bytes against a buffer of 100
    // return none and ask for 152. With no dependents the total is 0, and even an empty buffer
    // succeeds.
    if (total > bufferBytes) {
        bytesNeeded = total;
        return Error(svcctl::kErrorMoreData, false);
    }
    entries.insert(entries.end(), all.begin(), all.end());
    return true;
}

bool SimulatedServiceControl::QueryConfig(svcctl::Handle service, std::uint32_t bufferBytes,
                                          svcctl::ServiceConfig& config, std::uint32_t& bytesNeeded) {
    EnterGate("QueryConfig");
    std::lock_guard lock(mutex_);
    std::uint32_t error = 0;
    Running* running = ServiceOf(service, svcctl::kServiceQueryConfig, error);
    Log("QueryConfig " + (running ? running->script.name : std::string("?")) + " " + std::to_string(bufferBytes));
    bytesNeeded = 0;
    if (running == nullptr) return Error(error, false);
    if (Failing("QueryConfig")) return false;
    const SimulatedService& script = running->script;
    // QUERY_SERVICE_CONFIGW on 64-bit Windows, with its strings after the record.
    const std::uint32_t size = 64 + Utf16Bytes(script.binaryPath) + Utf16Bytes(script.account) +
                               Utf16Bytes(script.displayName) + Utf16Bytes("") + Utf16Bytes("");
    // The usual pattern is two calls, the first with no buffer to learn the size. The default
    // account, LocalSystem, adds 2 * (11 + 1) = 24 bytes to it.
    if (bufferBytes < size && !configWithoutBuffer_) {
        bytesNeeded = size;
        return Error(svcctl::kErrorInsufficientBuffer, false);
    }
    config.serviceType = script.serviceType;
    config.startType = script.startType;
    config.errorControl = 1;
    config.binaryPathName = script.binaryPath;
    config.serviceStartName = script.account;
    config.displayName = script.displayName;
    return true;
}

bool SimulatedServiceControl::ChangeConfig(svcctl::Handle service, std::uint32_t serviceType, std::uint32_t startType,
                                           std::uint32_t errorControl) {
    EnterGate("ChangeConfig");
    std::lock_guard lock(mutex_);
    std::uint32_t error = 0;
    Running* running = ServiceOf(service, svcctl::kServiceChangeConfig, error);
    Log("ChangeConfig " + (running ? running->script.name : std::string("?")) + " " + Hex(serviceType) + " " +
        Hex(startType) + " " + Hex(errorControl));
    if (running == nullptr) return Error(error, false);
    if (Failing("ChangeConfig")) return false;
    // The no-change value leaves a field as it was, so a caller can alter the start type alone.
    if (serviceType != svcctl::kServiceNoChange) running->script.serviceType = serviceType;
    if (startType != svcctl::kServiceNoChange) running->script.startType = startType;
    return true;
}

svcctl::Handle SimulatedServiceControl::LockDatabase(svcctl::Handle manager) {
    EnterGate("LockDatabase");
    std::lock_guard lock(mutex_);
    Log("LockDatabase");
    auto open = open_.find(manager);
    if (open == open_.end() || open->second.kind != Kind::Manager)
        return Error(svcctl::kErrorInvalidHandle, svcctl::kNullHandle);
    if ((open->second.access & svcctl::kScManagerLock) == 0)
        return Error(svcctl::kErrorAccessDenied, svcctl::kNullHandle);
    if (Failing("LockDatabase")) return svcctl::kNullHandle;
    // There is one lock for the whole simulation, whichever manager handle asked for it.
    if (locked_) return Error(kErrorServiceDatabaseLocked, svcctl::kNullHandle);
    locked_ = true;
    const svcctl::Handle handle = nextHandle_++;
    open_[handle] = {Kind::Lock, "lock", 0};
    return handle;
}

bool SimulatedServiceControl::UnlockDatabase(svcctl::Handle lockHandle) {
    std::lock_guard lock(mutex_);
    Log("UnlockDatabase");
    auto open = open_.find(lockHandle);
    if (open == open_.end() || open->second.kind != Kind::Lock) return Error(svcctl::kErrorInvalidHandle, false);
    // The lock is given up before the failure check, so a scripted failure returns false although
    // the handle is gone and DatabaseLocked reports false.
    open_.erase(open);
    locked_ = false;
    if (Failing("UnlockDatabase")) return false;
    return true;
}

bool SimulatedServiceControl::SystemDirectory(std::string& path) {
    std::lock_guard lock(mutex_);
    if (Failing("SystemDirectory")) return false;
    path = "C:\\Windows\\system32";
    return true;
}

svcctl::Handle SimulatedServiceControl::LaunchProcess(const std::string& program, const std::string& parameters,
                                                      int showCommand) {
    EnterGate("LaunchProcess");
    std::lock_guard lock(mutex_);
    Log("LaunchProcess " + program + " " + parameters);
    // Recorded before the failure check, so ToolRuns also lists launches that failed.
    toolRuns_.push_back({program, parameters, showCommand});
    if (Failing("LaunchProcess")) return svcctl::kNullHandle;
    const svcctl::Handle handle = nextHandle_++;
    // The process gets its own copy of the tool script, so a later SetToolScript affects only
    // later launches.
    processes_[handle] = Process{tool_, 0, false};
    return handle;
}

svcctl::WaitResult SimulatedServiceControl::WaitForProcess(svcctl::Handle process, std::uint32_t) {
    EnterGate("WaitForProcess");
    // Filled under the lock and called after it is released, so the callback can change services,
    // or wait for another thread that does, without blocking on mutex_.
    std::function<void()> onExit;
    {
        std::lock_guard lock(mutex_);
        auto found = processes_.find(process);
        if (found == processes_.end()) {
            last_error = svcctl::kErrorInvalidHandle;
            return svcctl::WaitResult::Failed;
        }
        if (Failing("WaitForProcess")) return svcctl::WaitResult::Failed;
        Process& running = found->second;
        if (running.exited) return svcctl::WaitResult::Exited;
        // Time-outs are counted in rounds; the timeout value is ignored and the clock does not
        // move. With two running rounds, the first two waits time out and the third reports the
        // exit.
        if (running.waits < running.script.runningRounds) {
            ++running.waits;
            return svcctl::WaitResult::TimedOut;
        }
        // Set under the lock before the callback runs, so later waits return early above and
        // onExit runs once per process.
        running.exited = true;
        onExit = running.script.onExit;
    }
    if (onExit) onExit();
    return svcctl::WaitResult::Exited;
}

bool SimulatedServiceControl::ProcessExitCode(svcctl::Handle process, std::uint32_t& exitCode) {
    std::lock_guard lock(mutex_);
    auto found = processes_.find(process);
    if (found == processes_.end()) return Error(svcctl::kErrorInvalidHandle, false);
    if (Failing("ProcessExitCode")) return false;
    // Until a wait has reported the exit, the process counts as still active, even if its script
    // has no running rounds.
    exitCode = found->second.exited ? found->second.script.exitCode : kStillActive;
    return true;
}

void SimulatedServiceControl::CloseProcess(svcctl::Handle process) {
    std::lock_guard lock(mutex_);
    processes_.erase(process);
}

void SimulatedServiceControl::Sleep(std::uint32_t milliseconds) {
    EnterGate("Sleep");
    std::lock_guard lock(mutex_);
    sleeps_.push_back(milliseconds);
    // Returns without any real waiting. This is the one place where the clock advances, so without
    // a Sleep a service stays in its present phase.
    now_ += milliseconds;
}

} // namespace svcsim
