/*
 * Checks how the manager connects, lists the services, finds entries and lets go of its handles,
 * against the same simulated service control. Activation checks the platform, opens the manager,
 * asks for the size of the list and then reads it in one or more rounds. An error up to the sizing
 * call leaves the manager inactive, while one in a later round leaves it active with an empty
 * list. Properties that shape the connection are set before activation, and services must be in
 * sim before it to be listed. The last tests cover where a manager built without arguments gets
 * its backend.
 */
#include "ServiceFixture.h"

#include "platform/base/Exception.h"

#include <string>
#include <vector>

namespace {

using ManagerTest = ServiceFixture;

std::vector<std::string> Names(TServiceManager& manager) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < manager.ServiceCount(); ++i) {
        // An entry's Index must equal its position in the list, so each test that uses this helper
        // checks that as well.
        EXPECT_EQ(manager.GetService(i).Index(), i);
        names.push_back(manager.GetService(i).ServiceName());
    }
    return names;
}

TEST_F(ManagerTest, ActivatingListsEveryServiceInOrderWithItsStatusAndClosesNothingElse) {
    sim->AddService(Service("Alpha", svcctl::kServiceRunning));
    sim->AddService(Service("Beta"));
    auto manager = ActiveManager();
    EXPECT_TRUE(manager->Active());
    EXPECT_EQ(Names(*manager), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(manager->GetService(0).DisplayName(), "Alpha display");
    EXPECT_EQ(manager->GetService(0).State(), TServiceState::ssRunning);
    EXPECT_EQ(manager->GetService(1).State(), TServiceState::ssStopped);
    // The two blanks enclose the machine name, which is not set here. 0x5 is the right to connect,
    // 0x1, plus the right to enumerate, 0x4.
    EXPECT_EQ(sim->Calls().front(), "OpenManager  0x5");
    EXPECT_EQ(sim->OpenHandles(), 1u); // the manager only

    // Deactivating drops the list along with the connection, so the count goes to 0 and the last
    // handle is closed.
    manager->SetActive(false);
    EXPECT_FALSE(manager->Active());
    EXPECT_EQ(manager->ServiceCount(), 0);
    EXPECT_EQ(sim->OpenHandles(), 0u);
}

TEST_F(ManagerTest, AllowLockingAddsTheLockRightAndMachineNameIsPassed) {
    auto manager = NewManager();
    manager->SetMachineName("DOORS01");
    manager->SetAllowLocking(true);
    manager->SetActive(true);
    // 0xD is the usual 0x5 plus 0x8, the right to lock the service database.
    EXPECT_EQ(sim->Calls().front(), "OpenManager DOORS01 0xD");
}

struct EnumerationCase {
    const char* name;
    int services;
    // The most entries one answer may hold; SIZE_MAX lets the whole list fit into one.
    std::size_t maxPerAnswer;
    int failSecondCallWith; // 0: no failure
    int expectedCount;
};

class EnumerationTest : public ServiceFixture, public ::testing::WithParamInterface<EnumerationCase> {};

TEST_P(EnumerationTest, ListHoldsWhatTheManagerAnswered) {
    const EnumerationCase& c = GetParam();
    std::vector<std::string> expected;
    for (int i = 0; i < c.services; ++i) {
        sim->AddService(Service("Svc" + std::to_string(i)));
        expected.push_back("Svc" + std::to_string(i));
    }
    // Services exist in the failing cases too, but a list that could not be read to its end is
    // emptied rather than kept in part.
    if (c.expectedCount == 0) expected.clear();
    sim->SetMaxEntriesPerAnswer(c.maxPerAnswer);
    // The last argument lets one call pass. That is the sizing call, so the failure hits the first
    // call that reads entries.
    if (c.failSecondCallWith != 0)
        sim->FailCall("EnumServices", static_cast<std::uint32_t>(c.failSecondCallWith), 1);
    auto manager = ActiveManager();
    // The manager stays active even when reading the list fails; only the list suffers.
    EXPECT_TRUE(manager->Active());
    EXPECT_EQ(manager->ServiceCount(), c.expectedCount);
    EXPECT_EQ(Names(*manager), expected);
}

// Ten services at three per answer take four rounds, of 3, 3, 3 and 1 entries. The list must join
// them in order without losing or repeating an entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnumerationTest,
    ::testing::Values(EnumerationCase{"EmptyMachine", 0, SIZE_MAX, 0, 0},
                      EnumerationCase{"OneAnswer", 5, SIZE_MAX, 0, 5},
                      // A manager that hands out a few entries per answer: every round is kept.
                      EnumerationCase{"ManyMoreDataRounds", 10, 3, 0, 10},
                      EnumerationCase{"SecondCallFails", 4, SIZE_MAX, 5, 0},
                      EnumerationCase{"LaterRoundFails", 10, 3, 5, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ManagerTest, MoreDataRoundsResumeWhereThePreviousAnswerStopped) {
    for (int i = 0; i < 5; ++i) sim->AddService(Service("Svc" + std::to_string(i)));
    // Five services at two per answer take three reads, of 2, 2 and 1 entries.
    sim->SetMaxEntriesPerAnswer(2);
    auto manager = ActiveManager();
    std::vector<std::string> enumerations;
    // The resume position is the last field of the log line, so the text after the last blank is
    // kept.
    for (const auto& call : sim->Calls())
        if (call.rfind("EnumServices", 0) == 0) enumerations.push_back(call.substr(call.rfind(' ') + 1));
    // Sizing call, then resume positions 0, 2, 4.
    EXPECT_EQ(enumerations, (std::vector<std::string>{"0", "0", "2", "4"}));
}

TEST_F(ManagerTest, FailuresWhileConnectingLeaveTheManagerInactive) {
    struct Case {
        const char* call;
        std::uint32_t error;
        const char* message;
    } cases[] = {
        {"PlatformId", 87, "The parameter is incorrect."},
        {"OpenManager", 5, "Access is denied."},
        {"EnumServices", 5, "Access is denied."}, // the sizing call
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        sim = std::make_shared<svcsim::SimulatedServiceControl>();
        sim->AddService(Service("Alpha"));
        sim->FailCall(c.call, c.error);
        auto manager = NewManager();
        EXPECT_RAISES(manager->SetActive(true), c.message);
        EXPECT_FALSE(manager->Active());
        // When the sizing call fails, the manager handle is already open and has to be closed
        // again.
        EXPECT_EQ(sim->OpenHandles(), 0u);
    }
}

TEST_F(ManagerTest, NonNtSystemIsRefusedBeforeTheManagerIsOpened) {
    sim->SetPlatformId(svcctl::kPlatformWin32Windows);
    auto manager = NewManager();
    EXPECT_RAISES(manager->SetActive(true), "This program only works on Windows NT, 2000 or XP");
    EXPECT_FALSE(manager->Active());
    // The platform is checked first, so not even an attempt to open the manager is counted.
    EXPECT_EQ(sim->ManagersOpened(), 0u);
}

TEST_F(ManagerTest, LookUpByNameIgnoresCase) {
    sim->AddService(Service("Spooler"));
    sim->AddService(Service("BS2_OrmelDoorOpener_Service"));
    auto manager = ActiveManager();
    for (const char* name : {"Spooler", "spooler", "SPOOLER", "sPoOlEr"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(manager->GetServiceByName(name).ServiceName(), "Spooler");
    }
    EXPECT_EQ(manager->GetServiceByName("bs2_ormeldooropener_service").Index(), 1);
    // The whole name must match: an empty name, a mere beginning and a trailing blank all fail,
    // and nothing is trimmed.
    for (const char* name : {"", "Spool", "Spooler ", "Nope"}) {
        SCOPED_TRACE(name);
        EXPECT_RAISES(manager->GetServiceByName(name), "Service not found");
    }
}

TEST_F(ManagerTest, GetServiceRejectsIndexesOutsideTheList) {
    sim->AddService(Service("A"));
    sim->AddService(Service("B"));
    auto manager = ActiveManager();
    EXPECT_EQ(manager->GetService(0).ServiceName(), "A");
    EXPECT_EQ(manager->GetService(1).ServiceName(), "B");
    // With two entries, -1 and 2 are the nearest indexes outside the list; the extremes would show
    // a check that overflows.
    for (std::int32_t index : {-1, 2, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_RAISES(manager->GetService(index), "Index out of bounds");
    }
}

TEST_F(ManagerTest, MachineNameAndAllowLockingAreFixedWhileActive) {
    auto manager = NewManager();
    manager->SetMachineName("HOST");
    manager->SetActive(true);
    EXPECT_RAISES(manager->SetMachineName("OTHER"), "Cannot change machine name while active");
    EXPECT_RAISES(manager->SetAllowLocking(true), "Cannot change allow locking while active");
    // A refused change leaves the old values in place. Once the manager is inactive, the same
    // calls succeed.
    EXPECT_EQ(manager->MachineName(), "HOST");
    EXPECT_FALSE(manager->AllowLocking());
    manager->SetActive(false);
    manager->SetMachineName("OTHER");
    manager->SetAllowLocking(true);
    EXPECT_EQ(manager->MachineName(), "OTHER");
    EXPECT_TRUE(manager->AllowLocking());
}

TEST_F(ManagerTest, RebuildNeedsAnActiveManagerAndPicksUpChanges) {
    auto manager = NewManager();
    EXPECT_RAISES(manager->RebuildServicesList(), "BuildServicesList only works when active");
    manager->SetActive(true);
    EXPECT_EQ(manager->ServiceCount(), 0);
    sim->AddService(Service("Late", svcctl::kServiceRunning));
    EXPECT_EQ(manager->ServiceCount(), 0); // the list is the one of the moment of enumeration
    // Rebuilding enumerates again over the open connection, so the manager need not be deactivated
    // to see new services.
    manager->RebuildServicesList();
    EXPECT_EQ(manager->GetServiceByName("late").State(), TServiceState::ssRunning);
}

TEST_F(ManagerTest, ActivatingTwiceConnectsOnce) {
    auto manager = ActiveManager();
    // Setting the state it already has does nothing; a second connection would raise the count to
    // 2.
    manager->SetActive(true);
    EXPECT_EQ(sim->ManagersOpened(), 1u);
}

TEST_F(ManagerTest, DestroyingAnActiveManagerClosesEveryHandle) {
    // The manager goes out of scope without being deactivated, so its destructor has to close the
    // connection. The fixture still holds sim and can count the handles afterwards.
    sim->AddService(Service("Alpha"));
    { auto manager = ActiveManager(); }
    EXPECT_EQ(sim->OpenHandles(), 0u);
}

#ifndef _WIN32
TEST_F(ManagerTest, WithoutAnInstalledFactoryOffWindowsActivationIsRefused) {
    TServiceManager manager; // the platform's own backend
    EXPECT_RAISES(manager.SetActive(true), "This program only works on Windows NT, 2000 or XP");
    EXPECT_FALSE(manager.Active());
}
#endif

TEST_F(ManagerTest, AnInstalledFactoryServesManagersBuiltWithoutArguments) {
    sim->AddService(Service("Alpha"));
    {
        // While this object lives, managers built without arguments get their backend from the
        // function. It is declared before the manager and so outlives it.
        const svcctl::ScopedServiceBackend backend([this] { return svcsim::SimulatedServiceControl::Backend(sim); });
        TServiceManager manager;
        manager.SetActive(true);
        EXPECT_EQ(manager.ServiceCount(), 1);
    }
    TServiceManager restored; // the platform's own again
    // Whether the platform's own backend connects depends on the machine, so either outcome is
    // accepted. What counts is that sim sees no second manager opened.
    try {
        restored.SetActive(true);
    } catch (const Exception&) {
    }
    EXPECT_EQ(sim->ManagersOpened(), 1u);
}

} // namespace
