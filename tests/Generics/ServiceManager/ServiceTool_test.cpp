/*
 * Checks that creating and deleting a service run sc.exe with the exact command line, keep the
 * application's messages moving meanwhile, and turn failures into exceptions. Each test drives a
 * manager against the fixture's simulator, then compares the recorded tool runs, sleeps and open
 * handles. The fake application counts message rounds, and that count also decides when it reports
 * that it is closing.
 */
#include "ServiceFixture.h"

#include "platform/base/Exception.h"

#ifdef _WIN32
// After the service manager, as the frame's worker gets it through the settings store: the
// calls below must still reach the manager's CreateService, not the header's CreateServiceW.
#include <windows.h>
#endif

#include <string>

namespace {

// Counts message rounds; terminates after a chosen number of them.
class FakeApplication : public TApplicationObject {
public:
    // A negative count means the application never terminates.
    explicit FakeApplication(int terminateAfter = -1) : terminateAfter_(terminateAfter) {}
    void ProcessMessages() override { ++rounds; }
    // With terminateAfter 3 this is false after two rounds and true from the third on.
    bool Terminated() const override { return terminateAfter_ >= 0 && rounds >= terminateAfter_; }
    int rounds = 0;

private:
    int terminateAfter_;
};

using ToolTest = ServiceFixture;

TEST_F(ToolTest, CreateRunsTheToolByItsSystemPathWithTheDocumentedSyntaxAndAQuotedBinaryPath) {
    FakeApplication app;
    auto manager = NewManager(); // needs no connection
    manager->CreateService(app, "BS2_OrmelDoorOpener_Service", "KORVIX-BS2 - Ormel Door Opener",
                           "C:\\Program Files\\Ormel\\BS2_OrmelDoorOpener.exe");
    // ASSERT, not EXPECT: with no recorded run, the test must stop before it indexes the list.
    ASSERT_EQ(sim->ToolRuns().size(), 1u);
    const svcsim::ToolRun run = sim->ToolRuns()[0];
    EXPECT_EQ(run.program, "C:\\Windows\\system32\\sc.exe");
    // sc.exe receives: binPath= "C:\Program Files\Ormel\BS2_OrmelDoorOpener.exe" (with its quotes).
    EXPECT_EQ(run.parameters,
              "create BS2_OrmelDoorOpener_Service binPath= \"\\\"C:\\Program Files\\Ormel\\BS2_OrmelDoorOpener.exe\\\"\""
              " start= auto DisplayName= \"KORVIX-BS2 - Ormel Door Opener\"");
    EXPECT_EQ(run.showCommand, 1);
    EXPECT_EQ(sim->OpenHandles(), 0u); // the process handle is released
}

TEST_F(ToolTest, DeleteRunsTheToolWithTheName) {
    FakeApplication app;
    NewManager()->DeleteService(app, "BS2_OrmelDoorOpener_Service");
    ASSERT_EQ(sim->ToolRuns().size(), 1u);
    EXPECT_EQ(sim->ToolRuns()[0].program, "C:\\Windows\\system32\\sc.exe");
    EXPECT_EQ(sim->ToolRuns()[0].parameters, "delete BS2_OrmelDoorOpener_Service");
}

TEST_F(ToolTest, WaitingForTheToolLetsTheApplicationProcessItsMessages) {
    bool created = false;
    // With 25 in the script at least 26 message rounds are expected below; a manager that blocked
    // in a single wait would fall far short. The flag shows that the script's callback had run by
    // the time CreateService returned.
    sim->SetToolScript({0, 25, [&] { created = true; }});
    FakeApplication app;
    NewManager()->CreateService(app, "Svc", "Svc", "C:\\svc.exe");
    EXPECT_TRUE(created);
    EXPECT_GE(app.rounds, 26);
    EXPECT_TRUE(sim->Sleeps().empty()); // it waits on the process, not on the clock
}

TEST_F(ToolTest, FailuresOfTheToolRaiseTheOperationsError) {
    // A row with a failCall makes that simulated call fail with `error`; the others let the tool
    // start and vary its exit code or close the application. Exit code 1073 has a system message
    // that is appended, while 1 is reported as the bare number.
    const struct {
        const char* name;
        const char* failCall;
        std::uint32_t error;
        std::uint32_t exitCode;
        int terminateAfter;
        const char* detail;
    } cases[] = {
        {"not launched", "LaunchProcess", 2, 0, -1, "The system cannot find the file specified."},
        {"no system folder", "SystemDirectory", 5, 0, -1, "Access is denied."},
        {"exits with an error code", nullptr, 0, 1073, -1,
         "sc.exe failed with exit code 1073: The specified service already exists."},
        {"exits with the generic 1", nullptr, 0, 1, -1, "sc.exe failed with exit code 1"},
        {"wait fails", "WaitForProcess", 6, 0, -1, "The handle is invalid."},
        {"application closes first", nullptr, 0, 0, 3, "sc.exe had not finished when the application closed"},
    };
    for (const auto& c : cases) {
        for (bool creating : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (creating ? " (create)" : " (delete)"));
            // A new simulator for each round, made before the manager, keeps one case's injected
            // failure and handles out of the next.
            sim = std::make_shared<svcsim::SimulatedServiceControl>();
            if (c.failCall) sim->FailCall(c.failCall, c.error);
            // The closing row gets 1000 so that the application, ending at its third round, is
            // gone long before the tool finishes.
            sim->SetToolScript({c.exitCode, c.terminateAfter >= 0 ? 1000 : 2, nullptr});
            FakeApplication app(c.terminateAfter);
            auto manager = NewManager();
            const std::string prefix = creating ? "ERROR Creating Service !\r\n" : "ERROR Deleting Service !\r\n";
            if (creating)
                EXPECT_RAISES(manager->CreateService(app, "Svc", "Svc", "C:\\svc.exe"), prefix + c.detail);
            else
                EXPECT_RAISES(manager->DeleteService(app, "Svc"), prefix + c.detail);
            // Holds on the failing paths too, even when the application closes while the tool is
            // still running.
            EXPECT_EQ(sim->OpenHandles(), 0u);
        }
    }
}

TEST_F(ToolTest, NamesThatWouldSplitTheCommandLineStayOneArgument) {
    FakeApplication app;
    NewManager()->CreateService(app, "My Svc", "Say \"hi\"", "C:\\dir\\");
    EXPECT_EQ(sim->ToolRuns().at(0).parameters,
              "create \"My Svc\" binPath= \"\\\"C:\\dir\\\\\\\"\" start= auto DisplayName= \"Say \\\"hi\\\"\"");
}

} // namespace
