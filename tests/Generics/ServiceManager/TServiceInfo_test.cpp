/*
 * Checks how a service entry reports and changes its service, against a simulated service control
 * that logs calls, keeps its own clock and counts open handles. A test puts services into sim
 * first and then takes an active manager, because the entries are made from what is enumerated at
 * that moment. It then calls the entry and compares the logged calls, the sleeps and the simulated
 * status with what is expected. One open handle afterwards means that just the manager's own is
 * left, so whatever the operation opened has been closed. Loops over cases replace sim before
 * taking the next manager, so no log or failure carries over.
 */
#include "ServiceFixture.h"

#include "platform/base/Exception.h"

#include <string>
#include <vector>

namespace {

using svcsim::Phase;
using InfoTest = ServiceFixture;

// The calls that change a service, in order: "Start NAME", "Control NAME 1", ...
std::vector<std::string> Actions(svcsim::SimulatedServiceControl& sim) {
    std::vector<std::string> actions;
    // rfind with position 0 can match at the very start alone, so this is a prefix test. Opens,
    // queries and enumeration calls are dropped, and the log's order is kept.
    for (const auto& call : sim.Calls())
        if (call.rfind("Start ", 0) == 0 || call.rfind("Control ", 0) == 0) actions.push_back(call);
    return actions;
}

TEST_F(InfoTest, StateMapsTheCurrentStateCode) {
    const struct {
        std::uint32_t code;
        TServiceState state;
    } known[] = {{1, TServiceState::ssStopped},         {2, TServiceState::ssStartPending},
                 {3, TServiceState::ssStopPending},     {4, TServiceState::ssRunning},
                 {5, TServiceState::ssContinuePending}, {6, TServiceState::ssPausePending},
                 {7, TServiceState::ssPaused}};
    for (const auto& c : known) sim->AddService(Service("S" + std::to_string(c.code), c.code));
    // 0 and 8 lie just outside the known range 1 to 7. Such a code does not disturb the
    // enumeration; it raises when State is asked.
    sim->AddService(Service("S0", 0));
    sim->AddService(Service("S8", 8));
    auto manager = ActiveManager();
    for (const auto& c : known) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(manager->GetServiceByName("S" + std::to_string(c.code)).State(), c.state);
    }
    EXPECT_RAISES(manager->GetServiceByName("S0").State(), "Service State unknown");
    EXPECT_RAISES(manager->GetServiceByName("S8").State(), "Service State unknown");
}

TEST_F(InfoTest, AcceptsMapsTheKnownBitsOnly) {
    // 0x7 sets the three known bits, 1 for stop, 2 for pause and continue and 4 for shutdown. 0x80
    // is an extra bit that must neither raise nor hide them.
    sim->AddService(Service("All", svcctl::kServiceRunning, 0x7 | 0x80));
    sim->AddService(Service("PauseOnly", svcctl::kServiceRunning, 0x2));
    auto manager = ActiveManager();
    const TServiceAccepts all = manager->GetServiceByName("All").Accepts();
    EXPECT_TRUE(all.Contains(TServiceAccept::saStop));
    EXPECT_TRUE(all.Contains(TServiceAccept::saPauseContinue));
    EXPECT_TRUE(all.Contains(TServiceAccept::saShutdown));
    const TServiceAccepts pause = manager->GetServiceByName("PauseOnly").Accepts();
    EXPECT_FALSE(pause.Contains(TServiceAccept::saStop));
    EXPECT_TRUE(pause.Contains(TServiceAccept::saPauseContinue));
    EXPECT_FALSE(pause.Contains(TServiceAccept::saShutdown));
}

TEST_F(InfoTest, OnlyALiveEntryAsksAgain) {
    auto service = Service("Svc", svcctl::kServiceStartPending);
    // Simulated time decides the state: pending until the clock reaches 1000 ms, running from then
    // on.
    service.timeline = {Phase{1000, svcctl::kServiceRunning}};
    sim->AddService(service);
    auto manager = ActiveManager();
    TServiceInfo& info = manager->GetService(0);
    // This moves the simulated clock to the moment of the change. The entry is not live, so it
    // still answers from the status it got at enumeration.
    sim->Sleep(1000);
    EXPECT_EQ(info.State(), TServiceState::ssStartPending); // as enumerated
    info.SetLive(true);
    EXPECT_EQ(info.State(), TServiceState::ssRunning);
    // The live query may not leave a service handle behind.
    EXPECT_EQ(sim->OpenHandles(), 1u);
}

struct ControlCase {
    const char* name;
    std::uint32_t initial;
    // The operation under test as a pointer to member; its bool argument asks it to wait until the
    // service has settled.
    void (TServiceInfo::*operation)(bool);
    // The whole log line including the access mask, so asking for more or fewer rights than listed
    // fails the case.
    const char* expectedOpen;
    const char* expectedAction;
    // The raw status code, not the TServiceState ordinal, which is one lower.
    std::uint32_t expectedFinal;
};

class ControlTest : public ServiceFixture, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlTest, OpensWithItsRightsActsWaitsAndClosesTheHandle) {
    const ControlCase& c = GetParam();
    auto service = Service("Svc", c.initial, svcctl::kAcceptStop | svcctl::kAcceptPauseContinue);
    // Each request passes through its pending state for two rounds of its wait hint.
    const auto twoRounds = [](std::uint32_t pending, std::uint32_t target) {
        // A phase is its start time, state, check point and wait hint. The wait sleeps 700 ms,
        // finds check point 2 instead of 1 and so goes on, sleeps 700 ms again and finds the
        // target at 1400 ms.
        return std::vector<Phase>{Phase{0, pending, 1, 700}, Phase{700, pending, 2, 700}, Phase{1400, target}};
    };
    // All four reactions are set up for each case, so a wrong request would lead to a wrong final
    // state instead of doing nothing.
    service.onStart = twoRounds(svcctl::kServiceStartPending, svcctl::kServiceRunning);
    service.onStop = twoRounds(svcctl::kServiceStopPending, svcctl::kServiceStopped);
    service.onPause = twoRounds(svcctl::kServicePausePending, svcctl::kServicePaused);
    service.onContinue = twoRounds(svcctl::kServiceContinuePending, svcctl::kServiceRunning);
    sim->AddService(service);
    auto manager = ActiveManager();
    TServiceInfo& info = manager->GetService(0);

    (info.*c.operation)(true);
    // This reads the simulated service itself, so it holds whatever the entry believes.
    EXPECT_EQ(sim->StatusOf("Svc").currentState, c.expectedFinal);
    EXPECT_EQ(sim->CountCalls(c.expectedOpen), 1u);
    EXPECT_EQ(Actions(*sim), std::vector<std::string>{c.expectedAction});
    // Two sleeps of exactly the hint: no polling in between, and no further sleep once the target
    // state is seen.
    EXPECT_EQ(sim->Sleeps(), (std::vector<std::uint32_t>{700, 700}));
    EXPECT_EQ(sim->OpenHandles(), 1u);
    // Not being live makes State answer from the stored status, which shows that the wait has
    // updated the entry and not just watched the service.
    info.SetLive(false);
    EXPECT_EQ(static_cast<std::uint32_t>(info.State()) + 1, c.expectedFinal); // the waited-for status is kept
}

// The masks combine the right for the action with 0x4, the right to query the status that the wait
// needs: 0x10 for start, 0x20 for stop and 0x40 for both pause and continue. 0x10 with 0x4 gives
// the 0x14 of the first case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlTest,
    ::testing::Values(
        ControlCase{"Start", svcctl::kServiceStopped, &TServiceInfo::ServiceStart, "OpenServiceByName Svc 0x14",
                    "Start Svc", svcctl::kServiceRunning},
        ControlCase{"Stop", svcctl::kServiceRunning, &TServiceInfo::ServiceStop, "OpenServiceByName Svc 0x24",
                    "Control Svc 1", svcctl::kServiceStopped},
        ControlCase{"Pause", svcctl::kServiceRunning, &TServiceInfo::ServicePause, "OpenServiceByName Svc 0x44",
                    "Control Svc 2", svcctl::kServicePaused},
        ControlCase{"Continue", svcctl::kServicePaused, &TServiceInfo::ServiceContinue, "OpenServiceByName Svc 0x44",
                    "Control Svc 3", svcctl::kServiceRunning}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(InfoTest, ControlsTheServiceDoesNotAcceptAreRefusedWithoutAsking) {
    const struct {
        std::uint32_t state;
        void (TServiceInfo::*operation)(bool);
        const char* message;
    } cases[] = {
        {svcctl::kServiceRunning, &TServiceInfo::ServiceStop, "Service cannot be Stopped"},
        {svcctl::kServiceRunning, &TServiceInfo::ServicePause, "Service cannot be paused"},
        {svcctl::kServicePaused, &TServiceInfo::ServiceContinue, "Service cannot be continued"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        sim = std::make_shared<svcsim::SimulatedServiceControl>();
        // The state would suit each operation, but shutdown is the one control accepted, so the
        // refusal must come from the accepted controls and not from the state.
        sim->AddService(Service("Svc", c.state, svcctl::kAcceptShutdown));
        auto manager = ActiveManager();
        EXPECT_RAISES((manager->GetService(0).*c.operation)(false), c.message);
        // The refusal is decided from the status alone: no control request reaches the service.
        EXPECT_TRUE(Actions(*sim).empty());
        EXPECT_EQ(sim->OpenHandles(), 1u);
    }
}

TEST_F(InfoTest, AFailingCallRaisesTheSystemTextAndClosesTheHandle) {
    sim->AddService(Service("Svc"));
    // The error is given as a system code, and the exception is expected to carry the system's
    // text for it.
    sim->FailCall("Start", 1058);
    auto manager = ActiveManager();
    EXPECT_RAISES(manager->GetService(0).ServiceStart(true),
                  "The service cannot be started, either because it is disabled or because it has no enabled "
                  "devices associated with it.");
    EXPECT_EQ(sim->OpenHandles(), 1u);

    // Now the step before the start fails. Opening comes first, so its error is the one reported.
    sim->FailCall("OpenServiceByName", 5);
    EXPECT_RAISES(manager->GetService(0).ServiceStart(true), "Access is denied.");
}

TEST_F(InfoTest, AZeroWaitHintWaitsFiveSecondsARound) {
    auto service = Service("Svc");
    // A hint of 0 would mean polling without a pause, so the wait takes 5000 ms instead. The
    // phases change at 5000 and 10000 ms to match: the first sleep ends on check point 2, the
    // second on the running state.
    service.onStart = {Phase{0, svcctl::kServiceStartPending, 1, 0}, Phase{5000, svcctl::kServiceStartPending, 2, 0},
                       Phase{10000, svcctl::kServiceRunning}};
    sim->AddService(service);
    auto manager = ActiveManager();
    manager->GetService(0).ServiceStart(true);
    EXPECT_EQ(sim->Sleeps(), (std::vector<std::uint32_t>{5000, 5000}));
    EXPECT_EQ(sim->StatusOf("Svc").currentState, svcctl::kServiceRunning);
}

TEST_F(InfoTest, AFrozenCheckPointEndsTheWaitAfterOneRound) {
    auto service = Service("Svc", svcctl::kServiceRunning);
    // The single phase never ends, so the check point stays at 4. After one sleep of 3000 ms the
    // wait finds it unchanged and gives up, although the state is still pending.
    service.onStop = {Phase{0, svcctl::kServiceStopPending, 4, 3000}}; // stuck
    sim->AddService(service);
    auto manager = ActiveManager();
    EXPECT_RAISES(manager->GetService(0).ServiceStop(true), "Service did not react within timeframe given");
    EXPECT_EQ(sim->Sleeps(), std::vector<std::uint32_t>{3000});
    // Giving up on the wait must close the service handle too.
    EXPECT_EQ(sim->OpenHandles(), 1u);
}

TEST_F(InfoTest, AMovingCheckPointIsWaitedForAsLongAsItMoves) {
    // 200 rounds of 30 s, with the hint changing on the way: 100 minutes that take no real time.
    auto service = Service("Svc");
    std::vector<std::uint32_t> expected;
    std::uint64_t at = 0;
    for (std::uint32_t round = 0; round < 200; ++round) {
        // The first 100 rounds ask for 30000 ms, the others for 1 ms. The wait has to take the
        // hint anew in each round; one that kept the first hint would log the wrong sleeps.
        const std::uint32_t hint = round < 100 ? 30000 : 1;
        // The check point is the round plus one, so it differs at each look and the wait never
        // counts the service as stuck. There is thus no upper limit on the total time, only on the
        // time without progress.
        service.onStart.push_back(Phase{at, svcctl::kServiceStartPending, round + 1, hint});
        expected.push_back(hint);
        at += hint;
    }
    // By now at is the sum of the hints, 100 * 30000 + 100 * 1 = 3000100 ms, so the service runs
    // exactly when the last sleep ends.
    service.onStart.push_back(Phase{at, svcctl::kServiceRunning});
    sim->AddService(service);
    auto manager = ActiveManager();
    manager->GetService(0).ServiceStart(true);
    EXPECT_EQ(sim->Sleeps(), expected);
    EXPECT_EQ(sim->StatusOf("Svc").currentState, svcctl::kServiceRunning);
}

struct SetStateCase {
    const char* name;
    std::uint32_t initial;
    // The controls the service accepts, as a mask of svcctl bits.
    std::uint32_t accepts;
    TServiceState target;
    // The expected requests in order; an empty list means that the service is left alone.
    std::vector<std::string> actions;
    std::uint32_t final;
};

class SetStateTest : public ServiceFixture, public ::testing::WithParamInterface<SetStateCase> {};

TEST_P(SetStateTest, DrivesTheServiceToTheStableState) {
    const SetStateCase& c = GetParam();
    sim->AddService(Service("Svc", c.initial, c.accepts));
    auto manager = ActiveManager();
    // SetState gets no wait flag: it returns once the service is in the target state, so the
    // status can be compared right away.
    manager->GetService(0).SetState(c.target);
    EXPECT_EQ(Actions(*sim), c.actions);
    EXPECT_EQ(sim->StatusOf("Svc").currentState, c.final);
    EXPECT_EQ(sim->OpenHandles(), 1u);
}

// Accepting both kinds of control keeps refusals out of the table below, so a failing case points
// to the choice of actions.
constexpr std::uint32_t kBoth = svcctl::kAcceptStop | svcctl::kAcceptPauseContinue;

// The nine cases pair each stable state, stopped, running and paused, with each as target. A
// service already there gets no request, and a paused one is stopped directly, without being
// continued first. PauseStopped alone needs two steps, because a stopped service has to run before
// it can be paused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetStateTest,
    ::testing::Values(
        SetStateCase{"StopRunning", svcctl::kServiceRunning, kBoth, TServiceState::ssStopped, {"Control Svc 1"},
                     svcctl::kServiceStopped},
        SetStateCase{"StopPaused", svcctl::kServicePaused, kBoth, TServiceState::ssStopped, {"Control Svc 1"},
                     svcctl::kServiceStopped},
        SetStateCase{"StopStopped", svcctl::kServiceStopped, kBoth, TServiceState::ssStopped, {},
                     svcctl::kServiceStopped},
        SetStateCase{"RunStopped", svcctl::kServiceStopped, kBoth, TServiceState::ssRunning, {"Start Svc"},
                     svcctl::kServiceRunning},
        SetStateCase{"RunPaused", svcctl::kServicePaused, kBoth, TServiceState::ssRunning, {"Control Svc 3"},
                     svcctl::kServiceRunning},
        SetStateCase{"RunRunning", svcctl::kServiceRunning, kBoth, TServiceState::ssRunning, {},
                     svcctl::kServiceRunning},
        SetStateCase{"PauseRunning", svcctl::kServiceRunning, kBoth, TServiceState::ssPaused, {"Control Svc 2"},
                     svcctl::kServicePaused},
        SetStateCase{"PauseStopped", svcctl::kServiceStopped, kBoth, TServiceState::ssPaused,
                     {"Start Svc", "Control Svc 2"}, svcctl::kServicePaused},
        SetStateCase{"PausePaused", svcctl::kServicePaused, kBoth, TServiceState::ssPaused, {},
                     svcctl::kServicePaused}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(InfoTest, PausingAStoppedServiceThatCannotPauseStopsItAgainAndRaises) {
    // The service accepts stop but not pause. That matters only after it has been started on the
    // way to the paused state.
    sim->AddService(Service("Svc", svcctl::kServiceStopped, svcctl::kAcceptStop));
    auto manager = ActiveManager();
    EXPECT_RAISES(manager->GetService(0).SetState(TServiceState::ssPaused), "Service cannot be paused");
    // The start is undone before the exception leaves SetState, so the caller finds the service
    // stopped, as it was before.
    EXPECT_EQ(Actions(*sim), (std::vector<std::string>{"Start Svc", "Control Svc 1"}));
    EXPECT_EQ(sim->StatusOf("Svc").currentState, svcctl::kServiceStopped);
    EXPECT_EQ(sim->OpenHandles(), 1u);
}

TEST_F(InfoTest, ATransitionalTargetIsRefusedAfterWaitingOutTheCurrentTransition) {
    for (TServiceState target : {TServiceState::ssStartPending, TServiceState::ssStopPending,
                                 TServiceState::ssContinuePending, TServiceState::ssPausePending}) {
        SCOPED_TRACE(static_cast<int>(target));
        sim = std::make_shared<svcsim::SimulatedServiceControl>();
        // The service is in transition itself, stopping for another 2000 ms, which lets the test
        // tell whether the wait or the refusal comes first.
        auto service = Service("Svc", svcctl::kServiceStopPending);
        service.checkPoint = 1;
        service.waitHint = 2000;
        service.timeline = {Phase{2000, svcctl::kServiceStopped}};
        sim->AddService(service);
        auto manager = ActiveManager();
        EXPECT_RAISES(manager->GetService(0).SetState(target), "Cannot set a transitional state in TServiceInfo.");
        // The sleep shows that the pending state was waited out before the target was refused.
        EXPECT_EQ(sim->Sleeps(), std::vector<std::uint32_t>{2000});
        EXPECT_EQ(sim->StatusOf("Svc").currentState, svcctl::kServiceStopped);
        EXPECT_TRUE(Actions(*sim).empty());
    }
}

TEST_F(InfoTest, APendingServiceIsWaitedForBeforeItIsDriven) {
    auto service = Service("Svc", svcctl::kServiceStartPending, kBoth);
    service.checkPoint = 1;
    service.waitHint = 4000;
    // The service is running after 4000 ms, just what its hint promises, so a single sleep is
    // enough.
    service.timeline = {Phase{4000, svcctl::kServiceRunning}};
    sim->AddService(service);
    auto manager = ActiveManager();
    manager->GetService(0).SetState(TServiceState::ssStopped);
    EXPECT_EQ(sim->Sleeps(), std::vector<std::uint32_t>{4000});
    // The stop is chosen from the state found after the wait. The start already under way is not
    // requested again.
    EXPECT_EQ(Actions(*sim), std::vector<std::string>{"Control Svc 1"});
    EXPECT_EQ(sim->StatusOf("Svc").currentState, svcctl::kServiceStopped);
}

TEST_F(InfoTest, ConfigurationIsReadOnceUnlessLive) {
    // 0x10 is the own-process bit, 0x20 the shared one and 0x100 the interactive one, so 0x110 is
    // an interactive service with its own process. 0x30 has both process bits and does not count
    // as own, so testing the 0x10 bit alone would not do.
    const struct {
        std::uint32_t serviceType;
        bool ownProcess;
        bool interactive;
    } cases[] = {{0x10, true, false}, {0x20, false, false}, {0x110, true, true}, {0x120, false, true},
                 {0x30, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serviceType);
        sim = std::make_shared<svcsim::SimulatedServiceControl>();
        auto service = Service("Svc");
        service.serviceType = c.serviceType;
        service.startType = svcctl::kStartAuto;
        service.binaryPath = "\"C:\\Program Files\\Svc\\svc.exe\" -run";
        sim->AddService(service);
        auto manager = ActiveManager();
        TServiceInfo& info = manager->GetService(0);
        EXPECT_EQ(info.OwnProcess(), c.ownProcess);
        EXPECT_EQ(info.Interactive(), c.interactive);
        EXPECT_EQ(info.StartType(), TServiceStartup::ssAutomatic);
        // The path comes back as stored, with its quotes and arguments.
        EXPECT_EQ(info.BinaryPath(), "\"C:\\Program Files\\Svc\\svc.exe\" -run");
        EXPECT_EQ(info.UserName(), "LocalSystem");
        // Five getters have been called, but the service was opened for its configuration (0x1)
        // once: the first read fills all the fields.
        EXPECT_EQ(sim->CountCalls("OpenServiceByName Svc 0x1"), 1u);
        EXPECT_EQ(sim->OpenHandles(), 1u);
        // A live entry reads the configuration again, even for a value it already holds.
        info.SetLive(true);
        (void)info.StartType();
        EXPECT_EQ(sim->CountCalls("OpenServiceByName Svc 0x1"), 2u);
    }
}

TEST_F(InfoTest, UnexpectedConfigurationAnswersRaise) {
    const struct {
        const char* name;
        std::uint32_t serviceType;
        std::uint32_t startType;
        // Makes the sizing call succeed. It is expected to fail and report the size needed, so
        // success counts as a broken assumption and raises the assertion.
        bool answersWithoutBuffer;
        // The error for the sizing call, or 0 for none. An error other than the expected one is
        // passed on with its system text.
        std::uint32_t failWith;
        const char* messageStart;
    } cases[] = {
        {"boot start", 0x10, 0, false, 0, "Service Start Type unknown"},
        {"system start", 0x10, 1, false, 0, "Service Start Type unknown"},
        {"no sizing failure", 0x10, 3, true, 0, "Assertion failure (Generics/ServiceManager)"},
        {"sizing fails otherwise", 0x10, 3, false, 5, "Access is denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim = std::make_shared<svcsim::SimulatedServiceControl>();
        auto service = Service("Svc");
        service.serviceType = c.serviceType;
        service.startType = c.startType;
        sim->AddService(service);
        sim->SetConfigAnswersWithoutBuffer(c.answersWithoutBuffer);
        if (c.failWith != 0) sim->FailCall("QueryConfig", c.failWith);
        auto manager = ActiveManager();
        // The exception is caught by hand because the messages are compared by their beginning
        // only.
        try {
            (void)manager->GetService(0).StartType();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.messageStart, 0), 0u) << e.what();
        }
        EXPECT_EQ(sim->OpenHandles(), 1u);
    }
}

TEST_F(InfoTest, AFailedConfigurationReadKeepsWhatWasKnown) {
    auto service = Service("Svc");
    service.binaryPath = "C:\\svc.exe";
    sim->AddService(service);
    auto manager = ActiveManager();
    TServiceInfo& info = manager->GetService(0);
    EXPECT_EQ(info.BinaryPath(), "C:\\svc.exe");
    // Live forces a second read on the next getter, so the failure set below hits an entry that
    // already holds a configuration.
    info.SetLive(true);
    sim->FailCall("QueryConfig", 5, 1, 1); // the sizing call passes, the read fails
    EXPECT_RAISES((void)info.BinaryPath(), "Access is denied.");
    info.SetLive(false);
    // Back to the stored values: the failed read has not cleared or half replaced them.
    EXPECT_EQ(info.BinaryPath(), "C:\\svc.exe");
    // The start type is asked for here for the first time, yet it is known from the first
    // successful read.
    EXPECT_EQ(info.StartType(), TServiceStartup::ssManual);
}

TEST_F(InfoTest, StartTypeUnchangedNeedsNoLock) {
    sim->AddService(Service("Svc")); // on demand
    auto manager = ActiveManager(/*allowLocking=*/false);
    // The value equals the current start type, so the call ends before the lock is needed, and a
    // manager without locking does not raise.
    manager->GetService(0).SetStartType(TServiceStartup::ssManual);
    EXPECT_EQ(sim->CountCalls("LockDatabase"), 0u);
    EXPECT_EQ(sim->CountCalls("ChangeConfig"), 0u);
}

TEST_F(InfoTest, StartTypeChangeWithoutAllowLockingIsRefused) {
    sim->AddService(Service("Svc"));
    auto manager = ActiveManager(/*allowLocking=*/false);
    TServiceInfo& info = manager->GetService(0);
    EXPECT_RAISES(info.SetStartType(TServiceStartup::ssDisabled), "Locking of the service manager not allowed!");
    // The refusal comes before any change, and the entry must go on reporting the old type as
    // well.
    EXPECT_EQ(sim->CountCalls("ChangeConfig"), 0u);
    EXPECT_EQ(sim->StartTypeOf("Svc"), svcctl::kStartDemand);
    EXPECT_EQ(info.StartType(), TServiceStartup::ssManual);
}

TEST_F(InfoTest, StartTypeChangeLocksChangesOnlyTheStartTypeAndUnlocks) {
    const struct {
        TServiceStartup value;
        std::uint32_t code;
    } cases[] = {{TServiceStartup::ssAutomatic, 2}, {TServiceStartup::ssDisabled, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        sim = std::make_shared<svcsim::SimulatedServiceControl>();
        sim->AddService(Service("Svc"));
        auto manager = ActiveManager(/*allowLocking=*/true);
        TServiceInfo& info = manager->GetService(0);
        info.SetStartType(c.value);
        EXPECT_EQ(sim->CountCalls("OpenServiceByName Svc 0x2"), 1u);
        // 0xFFFFFFFF tells the system to leave a field as it is, here the service type and the
        // error control. The codes 2 and 4 are single digits, so their decimal text is also the
        // hexadecimal one in the log.
        EXPECT_EQ(sim->CountCalls("ChangeConfig Svc 0xFFFFFFFF 0x" + std::to_string(c.code) + " 0xFFFFFFFF"), 1u);
        EXPECT_EQ(sim->StartTypeOf("Svc"), c.code);
        // The entry is not live, so the new value must have been stored by the change itself.
        EXPECT_EQ(info.StartType(), c.value);
        EXPECT_FALSE(sim->DatabaseLocked());
        EXPECT_EQ(sim->OpenHandles(), 1u);
    }
}

TEST_F(InfoTest, AFailedStartTypeChangeStillUnlocksAndClosesTheHandle) {
    sim->AddService(Service("Svc"));
    // The last two arguments are the calls to let pass and the calls to fail: none passes and one
    // fails, so the second change below succeeds.
    sim->FailCall("ChangeConfig", 1072, 0, 1);
    auto manager = ActiveManager(/*allowLocking=*/true);
    TServiceInfo& info = manager->GetService(0);
    EXPECT_RAISES(info.SetStartType(TServiceStartup::ssAutomatic), "The specified service has been marked for deletion.");
    EXPECT_FALSE(sim->DatabaseLocked());
    EXPECT_EQ(sim->OpenHandles(), 1u);
    // The stored type may change only after the system has accepted the new one.
    EXPECT_EQ(info.StartType(), TServiceStartup::ssManual);
    // The lock is free for the next change.
    info.SetStartType(TServiceStartup::ssAutomatic);
    EXPECT_EQ(sim->StartTypeOf("Svc"), svcctl::kStartAuto);
}

TEST_F(InfoTest, DependentsAreTheManagersEntriesFoundOnce) {
    auto base = Service("Base");
    // The order differs from the manager's list and one name differs in case. The dependents keep
    // this order and are matched by name without regard to case.
    base.dependents = {"Second", "first"};
    sim->AddService(base);
    sim->AddService(Service("First"));
    sim->AddService(Service("Second"));
    auto manager = ActiveManager();
    TServiceInfo& info = manager->GetServiceByName("Base");
    EXPECT_EQ(info.DependentCount(), 2);
    // Addresses are compared, not names: a dependent is the manager's own entry and not a copy, so
    // a change made through one is seen through the other.
    EXPECT_EQ(&info.GetDependent(0), &manager->GetServiceByName("Second"));
    EXPECT_EQ(&info.GetDependent(1), &manager->GetServiceByName("First"));
    EXPECT_RAISES(info.GetDependent(-1), "Index out of bounds");
    EXPECT_RAISES(info.GetDependent(2), "Index out of bounds");
    // The count and the lookups above share one query; the dependents are kept after the first
    // use.
    EXPECT_EQ(sim->CountCalls("OpenServiceByName Base 0x8"), 1u);
    EXPECT_EQ(sim->OpenHandles(), 1u);

    TServiceInfo& leaf = manager->GetServiceByName("First");
    // Having no dependents is a valid answer, so the count is 0 and even index 0 is out of bounds.
    EXPECT_EQ(leaf.DependentCount(), 0);
    EXPECT_RAISES(leaf.GetDependent(0), "Index out of bounds");
}

TEST_F(InfoTest, ADependentOutsideTheListRaises) {
    auto base = Service("Base");
    base.dependents = {"Ghost"};
    sim->AddService(base);
    auto manager = ActiveManager();
    // The names are matched when the dependents are first needed, so the count already raises, not
    // just GetDependent.
    EXPECT_RAISES(manager->GetService(0).DependentCount(), "Service not found");
    EXPECT_EQ(sim->OpenHandles(), 1u);
}

} // namespace
