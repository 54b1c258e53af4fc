// The service panel on a real frame, offscreen, over the simulated service control manager that
// every manager the panel and its workers create is given: the states it shows, the workers a
// click starts and the refresh at their end, failing workers, and closing during a worker.

#include "app/Parameters.h"
#include "widgets/MessageSeam.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"
#include "config_frame/TThreadGestioServei.h"
#include "platform/svcctl/ServiceBackend.h"
#include "tests/Generics/ServiceManager/SimulatedServiceControl.h"
#include "tests/support/TempHive.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

using svcsim::Phase;
using svcsim::SimulatedService;
using svcsim::SimulatedServiceControl;

namespace {

constexpr int kWaitMs = 10000;

SimulatedService PanelService(std::uint32_t state) {
    SimulatedService service;
    service.name = "BS2_OrmelDoorOpener_Service";
    service.displayName = "KORVIX-BS2 - Ormel Door Opener";
    service.state = state;
    service.accepts = svcctl::kAcceptStop;
    return service;
}

// A host window with the frame and two settings rows, started with the BioStar 2 panel off.
// Closing it lets go of any call held at the simulation's gate first, so a failed check can't
// leave a worker waiting for ever.
struct Host {
    std::shared_ptr<SimulatedServiceControl> sim;
    QWidget window;
    TFAppConfig* frame;
    bool closed = false;
    explicit Host(std::shared_ptr<SimulatedServiceControl> simulation)
        : sim(std::move(simulation)), frame(new TFAppConfig(&window)) {
        frame->Inicialitzar(&window, false, 550, 605);
        frame->API_Field("Folder", "Folder", "", false);
        frame->API_FieldBool("Flag", "Flag", "On", false);
    }
    ~Host() {
        sim->ReleaseGate();
        if (!closed) frame->Tancar(&window, false);
    }
    QString Status() const { return frame->E_Service_Status->text(); }
    QString Sentence() const { return frame->E_Service->text(); }
    QString Button() const { return frame->Btn_Service->text(); }
    bool Busy() const { return !frame->AIndicator_ActualitzarServei->isHidden(); }
    bool Idle() const {
        return frame->AIndicator_ActualitzarServei->isHidden() && frame->Btn_Service->isEnabled() &&
               frame->ServiceWorkers.empty();
    }
    bool RowsEnabled(bool enabled) const {
        for (TListBoxItem* row : frame->lbiSettings)
            if (row->isEnabled() != enabled) return false;
        return !frame->lbiSettings.empty();
    }
};

}  // namespace

class ServicePanelTest : public QObject {
    Q_OBJECT
    std::shared_ptr<SimulatedServiceControl> sim_;
    std::unique_ptr<TempHive> hive_;
    std::optional<ScopedMessageSink> sink_;             // the whole suite
    std::optional<svcctl::ScopedServiceBackend> backend_;  // each case

private slots:
    void initTestCase() {
        SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", ">> Settings >>");
        sink_.emplace([](const QString& text) { QFAIL(qPrintable("unexpected message: " + text)); });
    }
    void init() {
        hive_ = std::make_unique<TempHive>();
        service_panel_enabled = true;
        sim_ = std::make_shared<SimulatedServiceControl>();
        backend_.emplace([sim = sim_] { return SimulatedServiceControl::Backend(sim); });
    }
    void cleanup() {
        sim_->ReleaseGate();
        backend_.reset();
        service_panel_enabled = false;
        hive_.reset();
    }

    void refreshShowsTheState_data() {
        QTest::addColumn<int>("state");  // 0: no such service
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("rowsEnabled");
        QTest::newRow("missing") << 0 << "Not Exist" << "OrmelDoorOpener service not created." << "Create" << true;
        QTest::newRow("stopped") << 1 << "Stopped" << "OrmelDoorOpener service has been stopped." << "Start" << true;
        QTest::newRow("start pending") << 2 << "Start Pending" << "OrmelDoorOpener service is pending to start."
                                       << "Start" << true;
        QTest::newRow("stop pending") << 3 << "Stop Pending" << "OrmelDoorOpener service is pending to stop."
                                      << "Start" << true;
        QTest::newRow("running") << 4 << "Running" << "OrmelDoorOpener service has been started." << "Stop" << false;
        QTest::newRow("continue pending") << 5 << "Continue Pending" << "OrmelDoorOpener service is still pending."
                                          << "Start" << true;
        QTest::newRow("pause pending") << 6 << "Pause Pending" << "OrmelDoorOpener service is pending to pause."
                                       << "Start" << true;
        QTest::newRow("paused") << 7 << "Paused" << "OrmelDoorOpener service is paused." << "Start" << true;
        QTest::newRow("unknown state code") << 9 << "Not Exist" << "OrmelDoorOpener service not created."
                                            << "Create" << true;
    }
    void refreshShowsTheState() {
        QFETCH(int, state);
        QFETCH(QString, status);
        QFETCH(QString, sentence);
        QFETCH(QString, button);
        QFETCH(bool, rowsEnabled);
        sim_->AddService(PanelService(svcctl::kServiceRunning));
        Host host(sim_);
        host.frame->Btn_ServiceClick(nullptr);
        QVERIFY(host.RowsEnabled(false));  // so that enabling them again shows
        sim_->RemoveService("BS2_OrmelDoorOpener_Service");
        if (state != 0) sim_->AddService(PanelService(static_cast<std::uint32_t>(state)));
        host.frame->Btn_ServiceClick(nullptr);
        QCOMPARE(host.Status(), status);
        QCOMPARE(host.Sentence(), sentence);
        QCOMPARE(host.Button(), button);
        QVERIFY(host.RowsEnabled(rowsEnabled));
        QVERIFY(host.Idle());
    }

    void startUpRefreshReadsTheService() {
        sim_->AddService(PanelService(svcctl::kServiceRunning));
        Host host(sim_);
        QCOMPARE(host.Status(), QString("Running"));
        QCOMPARE(host.Button(), QString("Stop"));
        QCOMPARE(sim_->ManagersOpened(), std::size_t{1});
        QCOMPARE(sim_->OpenHandles(), std::size_t{0});  // the refresh's manager is freed
    }

    void unreadableManagerShowsTheMissingState() {
        sim_->AddService(PanelService(svcctl::kServiceRunning));
        sim_->FailCall("OpenManager", svcctl::kErrorAccessDenied);
        Host host(sim_);
        QCOMPARE(host.Status(), QString("Not Exist"));
        QCOMPARE(host.Button(), QString("Create"));
        QVERIFY(host.RowsEnabled(true));
    }

    void clickOnCreateRunsTheToolAndShowsTheNewService() {
        sim_->SetToolScript({0, 3, [sim = sim_.get()] { sim->AddService(PanelService(svcctl::kServiceStopped)); }});
        Host host(sim_);
        QCOMPARE(host.Button(), QString("Create"));
        sim_->HoldAtGate("LaunchProcess");
        host.frame->Btn_Service->click();
        QVERIFY(sim_->WaitUntilHeld(kWaitMs));
        // Busy: the texts stay as they were.
        QVERIFY(host.Busy());
        QVERIFY(!host.frame->Btn_Service->isEnabled());
        QCOMPARE(host.Status(), QString("Not Exist"));
        sim_->ReleaseGate();

        QTRY_VERIFY_WITH_TIMEOUT(host.Idle(), kWaitMs);
        QCOMPARE(host.Status(), QString("Stopped"));
        QCOMPARE(host.Button(), QString("Start"));
        const auto runs = sim_->ToolRuns();
        QCOMPARE(runs.size(), std::size_t{1});
        const std::u8string cwd = std::filesystem::current_path().u8string();
        const std::string program = std::string(cwd.begin(), cwd.end()) + "\\BS2_OrmelDoorOpener.exe";
        QCOMPARE(runs[0].program, std::string("C:\\Windows\\system32\\sc.exe"));
        QCOMPARE(runs[0].parameters, "create BS2_OrmelDoorOpener_Service binPath= \"\\\"" + program +
                                         "\\\"\" start= auto DisplayName= \"KORVIX-BS2 - Ormel Door Opener\"");
    }

    void clickOnStartStartsAndWaitsThenRefreshes() {
        auto service = PanelService(svcctl::kServiceStopped);
        service.onStart = {Phase{0, svcctl::kServiceStartPending, 1, 2000}, Phase{2000, svcctl::kServiceStartPending, 2, 2000},
                           Phase{4000, svcctl::kServiceRunning}};
        sim_->AddService(service);
        Host host(sim_);
        QCOMPARE(host.Button(), QString("Start"));
        sim_->HoldAtGate("Start");
        host.frame->Btn_Service->click();
        QVERIFY(sim_->WaitUntilHeld(kWaitMs));
        QVERIFY(host.Busy());
        QVERIFY(!host.frame->Btn_Service->isEnabled());
        QCOMPARE(host.Status(), QString("Stopped"));  // the state before the action
        sim_->ReleaseGate();

        QTRY_VERIFY_WITH_TIMEOUT(host.Idle(), kWaitMs);
        QCOMPARE(host.Status(), QString("Running"));
        QCOMPARE(host.Button(), QString("Stop"));
        QVERIFY(host.RowsEnabled(false));
        QCOMPARE(sim_->Sleeps(), (std::vector<std::uint32_t>{2000, 2000}));
    }

    void clickOnStopStopsAndWaitsThenRefreshes() {
        auto service = PanelService(svcctl::kServiceRunning);
        service.onStop = {Phase{0, svcctl::kServiceStopPending, 1, 0}, Phase{5000, svcctl::kServiceStopped}};
        sim_->AddService(service);
        Host host(sim_);
        host.frame->Btn_ServiceClick(nullptr);
        QVERIFY(host.RowsEnabled(false));
        host.frame->Btn_Service->click();
        QTRY_VERIFY_WITH_TIMEOUT(host.Idle(), kWaitMs);
        QCOMPARE(host.Status(), QString("Stopped"));
        QCOMPARE(host.Button(), QString("Start"));
        QVERIFY(host.RowsEnabled(true));
        QCOMPARE(sim_->Sleeps(), std::vector<std::uint32_t>{5000});
        QCOMPARE(sim_->CountCalls("Control BS2_OrmelDoorOpener_Service 1"), std::size_t{1});
    }

    void clickInAPendingOrPausedStateOnlyRefreshes_data() {
        QTest::addColumn<int>("state");
        QTest::newRow("start pending") << 2;
        QTest::newRow("stop pending") << 3;
        QTest::newRow("paused") << 7;
    }
    void clickInAPendingOrPausedStateOnlyRefreshes() {
        QFETCH(int, state);
        sim_->AddService(PanelService(static_cast<std::uint32_t>(state)));
        Host host(sim_);
        host.frame->Btn_Service->click();
        QVERIFY(host.Idle());
        QCOMPARE(host.Button(), QString("Start"));
        QCOMPARE(sim_->CountCalls("Start "), std::size_t{0});
        QCOMPARE(sim_->CountCalls("Control "), std::size_t{0});
        QVERIFY(sim_->ToolRuns().empty());
    }

    void aFailingWorkerStillEndsIdleAndRefreshed_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("failCall");
        QTest::addColumn<int>("toolExitCode");
        QTest::addColumn<QString>("status");
        QTest::newRow("start refused") << 1 << "Start" << 0 << "Stopped";
        QTest::newRow("stop refused") << 4 << "Control" << 0 << "Running";
        QTest::newRow("tool not launched") << 0 << "LaunchProcess" << 0 << "Not Exist";
        QTest::newRow("tool fails") << 0 << "" << 1073 << "Not Exist";
    }
    void aFailingWorkerStillEndsIdleAndRefreshed() {
        QFETCH(int, state);
        QFETCH(QString, failCall);
        QFETCH(int, toolExitCode);
        QFETCH(QString, status);
        if (state != 0) sim_->AddService(PanelService(static_cast<std::uint32_t>(state)));
        if (!failCall.isEmpty()) sim_->FailCall(failCall.toStdString(), 1058);
        sim_->SetToolScript({static_cast<std::uint32_t>(toolExitCode), 0, nullptr});
        Host host(sim_);
        host.frame->Btn_Service->click();
        QVERIFY(host.Busy());
        QTRY_VERIFY_WITH_TIMEOUT(host.Idle(), kWaitMs);
        QCOMPARE(host.Status(), status);
    }

    void offWindowsThePanelShowsTheMissingServiceAndCreateFails() {
#ifdef _WIN32
        QSKIP("Off Windows only: on Windows the platform's own service manager is the real one");
#endif
        backend_.emplace(nullptr);  // the platform's own
        Host host(sim_);
        QCOMPARE(host.Status(), QString("Not Exist"));
        host.frame->Btn_Service->click();
        QTRY_VERIFY_WITH_TIMEOUT(host.Idle(), kWaitMs);
        QCOMPARE(host.Status(), QString("Not Exist"));
        QCOMPARE(host.Button(), QString("Create"));
    }

    void withThePanelOffNoManagerIsEverCreated() {
        service_panel_enabled = false;
        sim_->AddService(PanelService(svcctl::kServiceRunning));
        Host host(sim_);
        host.frame->VisualitzarSettings(false, false);
        QVERIFY(host.frame->P_service->isHidden());
        // Not even built: no controls, no theme icon.
        QVERIFY(host.frame->E_Service_Status == nullptr);
        QVERIFY(host.frame->P_service->findChildren<QWidget*>().isEmpty());
        QCOMPARE(sim_->ManagersOpened(), std::size_t{0});
        QVERIFY(host.RowsEnabled(true));
    }

    void closingWaitsForARunningWorker() {
        sim_->AddService(PanelService(svcctl::kServiceRunning));
        auto host = std::make_unique<Host>(sim_);
        sim_->HoldAtGate("Control");
        host->frame->Btn_Service->click();
        QVERIFY(sim_->WaitUntilHeld(kWaitMs));
        std::thread release([sim = sim_] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sim->ReleaseGate();
        });
        host->frame->Tancar(&host->window, false);
        host->closed = true;
        release.join();
        QVERIFY(host->frame->ServiceWorkers.empty());
        QCOMPARE(sim_->StatusOf("BS2_OrmelDoorOpener_Service").currentState, svcctl::kServiceStopped);
        QCoreApplication::processEvents();  // the worker's late end handler touches nothing
        QVERIFY(host->frame->lbiSettings.empty());
        host.reset();
    }

    void closingStopsWaitingForAToolThatNeverEnds() {
        sim_->SetToolScript({0, INT32_MAX, nullptr});
        Host host(sim_);
        sim_->HoldAtGate("WaitForProcess");
        host.frame->Btn_Service->click();
        QVERIFY(sim_->WaitUntilHeld(kWaitMs));
        sim_->ReleaseGate();
        host.frame->Tancar(&host.window, false);
        host.closed = true;
        QVERIFY(host.frame->ServiceWorkers.empty());
    }

    void applicationObjectProcessesMessagesOnlyOnTheUiThread() {
        TQtApplicationObject application;
        bool delivered = false;
        QMetaObject::invokeMethod(qApp, [&] { delivered = true; }, Qt::QueuedConnection);
        std::thread worker([&] { application.ProcessMessages(); });
        worker.join();
        QVERIFY(!delivered);
        application.ProcessMessages();
        QVERIFY(delivered);
        QVERIFY(!application.Terminated());

        // A thread asked to stop sees the application as terminating.
        bool seen = false;
        QThread* thread = QThread::create([&] {
            while (!application.Terminated()) QThread::msleep(1);
            seen = true;
        });
        thread->start();
        thread->requestInterruption();
        QVERIFY(thread->wait(kWaitMs));
        QVERIFY(seen);
        delete thread;
    }

    void destroyingTheFrameWithoutClosingWaitsForItsWorker() {
        sim_->AddService(PanelService(svcctl::kServiceStopped));
        auto host = std::make_unique<Host>(sim_);
        sim_->HoldAtGate("Start");
        host->frame->Btn_Service->click();
        QVERIFY(sim_->WaitUntilHeld(kWaitMs));
        std::thread release([sim = sim_] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sim->ReleaseGate();
        });
        host->closed = true;  // no Tancar: the frame's destruction itself must wait
        host.reset();
        release.join();
        QCOMPARE(sim_->StatusOf("BS2_OrmelDoorOpener_Service").currentState, svcctl::kServiceRunning);
    }
};

QTEST_MAIN(ServicePanelTest)
#include "ServicePanel_test.moc"
