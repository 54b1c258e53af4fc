#pragma once
// A scriptable service control manager for tests. Services are scripted one by one: their state,
// check-point and wait hint over (simulated) time, the controls they accept, their start type and
// configuration. Any call can fail with a chosen error code; enumerations honour buffer sizes and
// can be made to answer "more data" in several rounds. The simulation is also the managers' clock:
// Sleep advances its time at once and is recorded. Safe to share between threads; calls can be
// held at a gate so a test sees a worker mid-action.

#include "platform/svcctl/Clock.h"
#include "platform/svcctl/ServiceBackend.h"
#include "platform/svcctl/ServiceControl.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace svcsim {

// The status a service shows from `atMs` after the request that set off its script.
struct Phase {
    std::uint64_t atMs = 0;
    std::uint32_t state = svcctl::kServiceStopped;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
};

struct SimulatedService {
    std::string name;
    std::string displayName;
    std::uint32_t serviceType = svcctl::kServiceWin32OwnProcess;
    std::uint32_t state = svcctl::kServiceStopped;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
    // Controls accepted while running or paused; none in any other state.
    std::uint32_t accepts = svcctl::kAcceptStop;
    std::uint32_t startType = svcctl::kStartDemand;
    std::string binaryPath = "C:\\Services\\service.exe";
    std::string account = "LocalSystem";
    std::vector<std::string> dependents;
    // What the service goes through after each request; empty: it is in the target state at once.
    std::vector<Phase> onStart, onStop, onPause, onContinue;
    // Phases from the simulation's time zero (a service already on its way somewhere).
    std::vector<Phase> timeline;
};

// What a launched process (the service-control tool) does.
struct ToolScript {
    std::uint32_t exitCode = 0;
    int runningRounds = 0; // waits answered "still running" before it exits
    std::function<void()> onExit;
};

struct ToolRun {
    std::string program;
    std::string parameters;
    int showCommand = 0;
};

class SimulatedServiceControl final : public svcctl::ServiceControl, public svcctl::Clock {
public:
    SimulatedServiceControl();

    // A backend whose api and clock are both `simulation`.
    static svcctl::ServiceBackend Backend(const std::shared_ptr<SimulatedServiceControl>& simulation);

    // ---- scripting ----
    void AddService(SimulatedService service);
    void RemoveService(const std::string& name);
    void SetPlatformId(std::uint32_t platformId);
    // The call named `call` (the interface's method name) fails with `error` after `skip` calls
    // that succeed, for `times` calls (-1: every later call).
    void FailCall(const std::string& call, std::uint32_t error, int skip = 0, int times = -1);
    // At most this many entries per enumeration answer, as a machine with a large list gives.
    void SetMaxEntriesPerAnswer(std::size_t count);
    // The configuration query succeeds even with no buffer (against the API's contract).
    void SetConfigAnswersWithoutBuffer(bool answers);
    void SetToolScript(ToolScript script);
    // Calls named `call` wait at the gate until ReleaseGate().
    void HoldAtGate(const std::string& call);
    // Waits (real time, bounded) until a call is held at the gate.
    bool WaitUntilHeld(int timeoutMs);
    void ReleaseGate();

    // ---- observing ----
    svcctl::ServiceStatus StatusOf(const std::string& name);
    std::uint32_t StartTypeOf(const std::string& name);
    bool HasService(const std::string& name);
    std::vector<std::string> Calls();          // "OpenServiceByName NAME 0x14", in order
    std::size_t CountCalls(const std::string& prefix);
    std::vector<std::uint32_t> Sleeps();       // every Sleep, in ms
    std::uint64_t Now();                       // simulated ms since creation
    std::vector<ToolRun> ToolRuns();
    std::size_t OpenHandles();                 // handles of any kind not closed yet
    bool DatabaseLocked();
    std::size_t ManagersOpened();

    // ---- svcctl::ServiceControl ----
    bool PlatformId(std::uint32_t& platformId) override;
    std::string ErrorText(std::uint32_t code) override;
    std::uint32_t LastError() override;
    svcctl::Handle OpenManager(const std::string& machineName, std::uint32_t access) override;
    bool CloseServiceHandle(svcctl::Handle handle) override;
    bool EnumServices(svcctl::Handle manager, std::uint32_t serviceType, std::uint32_t serviceState,
                      std::uint32_t bufferBytes, std::vector<svcctl::ServiceEntry>& entries,
                      std::uint32_t& bytesNeeded, std::uint32_t& resumeHandle) override;
    svcctl::Handle OpenServiceByName(svcctl::Handle manager, const std::string& serviceName,
                                     std::uint32_t access) override;
    bool QueryStatus(svcctl::Handle service, svcctl::ServiceStatus& status) override;
    bool Start(svcctl::Handle service) override;
    bool Control(svcctl::Handle service, std::uint32_t control, svcctl::ServiceStatus& status) override;
    bool EnumDependents(svcctl::Handle service, std::uint32_t serviceState, std::uint32_t bufferBytes,
                        std::vector<svcctl::ServiceEntry>& entries, std::uint32_t& bytesNeeded) override;
    bool QueryConfig(svcctl::Handle service, std::uint32_t bufferBytes, svcctl::ServiceConfig& config,
                     std::uint32_t& bytesNeeded) override;
    bool ChangeConfig(svcctl::Handle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl) override;
    svcctl::Handle LockDatabase(svcctl::Handle manager) override;
    bool UnlockDatabase(svcctl::Handle lock) override;
    bool SystemDirectory(std::string& path) override;
    svcctl::Handle LaunchProcess(const std::string& program, const std::string& parameters,
                                 int showCommand) override;
    svcctl::WaitResult WaitForProcess(svcctl::Handle process, std::uint32_t timeoutMs) override;
    bool ProcessExitCode(svcctl::Handle process, std::uint32_t& exitCode) override;
    void CloseProcess(svcctl::Handle process) override;

    // ---- svcctl::Clock ----
    void Sleep(std::uint32_t milliseconds) override;

private:
    enum class Kind { Manager, Service, Lock, Process };
    struct Open {
        Kind kind;
        std::string name; // service name for service handles
        std::uint32_t access = 0;
    };
    struct Running {
        SimulatedService script;
        svcctl::ServiceStatus base;     // status before the current script's phases
        std::vector<Phase> phases;
        std::uint64_t phasesStart = 0;
    };
    struct Failure {
        std::uint32_t error;
        int skip;
        int times;
    };
    struct Process {
        ToolScript script;
        int waits = 0;
        bool exited = false;
    };

    void EnterGate(const std::string& call);
    bool Failing(const std::string& call); // consumes a failure; sets the last error
    template <class R>
    R Error(std::uint32_t code, R result);
    void Log(std::string line);
    Running* Find(const std::string& name);
    Running* ServiceOf(svcctl::Handle handle, std::uint32_t neededAccess, std::uint32_t& error);
    svcctl::ServiceStatus StatusNow(const Running& service) const;
    void Request(Running& service, const std::vector<Phase>& script, std::uint32_t target);
    static std::uint32_t EntryBytes(const svcctl::ServiceEntry& entry);

    std::recursive_mutex mutex_;
    std::map<std::string, Running> services_; // by lower-case name
    std::vector<std::string> order_;           // enumeration order (lower-case names)
    std::map<svcctl::Handle, Open> open_;
    std::map<svcctl::Handle, Process> processes_;
    svcctl::Handle nextHandle_ = 0x1000;
    std::map<std::string, std::vector<Failure>> failures_;
    std::map<std::string, int> callCounts_;
    std::uint32_t platformId_ = svcctl::kPlatformWin32Nt;
    std::size_t maxEntries_ = SIZE_MAX;
    bool configWithoutBuffer_ = false;
    ToolScript tool_;
    std::vector<ToolRun> toolRuns_;
    std::vector<std::string> calls_;
    std::vector<std::uint32_t> sleeps_;
    std::uint64_t now_ = 0;
    bool locked_ = false;
    std::size_t managersOpened_ = 0;

    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    std::set<std::string> gated_;
    int held_ = 0;
};

} // namespace svcsim
