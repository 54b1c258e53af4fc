// The main window: first run, moving between the pages, the geometry kept per page, and closing
// (which must always succeed).

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"
#include "config_frame/WindowGeometry.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/PageControl.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "tests/support/TempHive.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <memory>
#include <optional>

namespace {
void StoreGeometry(const std::string& prefix, int state, int left, int top, int width, int height) {
    const std::array<int, 5> values = {state, left, top, width, height};
    for (std::size_t i = 0; i < kGeometryWords.size(); ++i)
        TAPIRegistry::SetInteger(registry_folder, prefix + kGeometryWords[i], values[i]);
}

// Which of the two geometry sets are stored, whole.
bool SetStored(const std::string& prefix) {
    for (const char* word : kGeometryWords)
        if (!ValueStored(prefix + word)) return false;
    return true;
}
bool NoneOfSetStored(const std::string& prefix) {
    for (const char* word : kGeometryWords)
        if (ValueStored(prefix + word)) return false;
    return true;
}

// Double-clicks the window at `pos` (window coordinates) on the deepest widget there, as a real
// click would be delivered.
void DoubleClickAt(QWidget* window, QPoint pos) {
    QWidget* target = window->childAt(pos);
    if (!target) target = window;
    QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(window, pos));
}
}  // namespace

class MainWindowTest : public QObject, DoorWindowFixture {
    Q_OBJECT
    std::optional<ScopedVirtualDesktop> desktop_;

private slots:
    void init() {
        BeginTest();
        desktop_.emplace(QRect(0, 0, 1920, 1080));
    }
    void cleanup() {
        desktop_.reset();
        EndTest();
    }

    void pageControlHasARealNoPageState() {
        TPageControl tc;
        auto* a = new QWidget;
        auto* b = new QWidget;
        tc.AddPage(a);
        tc.AddPage(b);
        QSignalSpy changes(&tc, &TPageControl::Change);
        QCOMPARE(tc.TabIndex(), -1);
        QCOMPARE(tc.ActiveTab(), nullptr);
        tc.SetTabIndex(-1);
        QCOMPARE(changes.count(), 0);  // no change, no event
        tc.SetActiveTab(b);
        QCOMPARE(tc.TabIndex(), 1);
        QCOMPARE(changes.count(), 1);
        tc.SetActiveTab(b);
        QCOMPARE(changes.count(), 1);
        tc.SetTabIndex(0);
        QCOMPARE(tc.ActiveTab(), a);
        QCOMPARE(changes.count(), 2);
        QWidget stranger;
        tc.SetActiveTab(&stranger);  // not a page: no page
        QCOMPARE(tc.TabIndex(), -1);
        tc.SetTabIndex(7);
        QCOMPARE(tc.ActiveTab(), nullptr);
        QCOMPARE(changes.count(), 3);
    }

    void firstRunOpensTheEmptyPanelAtTheDefaultSizeAndWritesNothing() {
        auto w = OpenWindow();
        QCOMPARE(w->windowTitle(), QString("Ormel Door Opener (V.1.0.0)"));
        QCOMPARE(w->size(), QSize(550, 605));  // the client area
        QCOMPARE(w->frameGeometry().topLeft(), QPoint(0, 0));
        QCOMPARE(GetWindowStateCode(w.get()), 0);
        QCOMPARE(w->TC->ActiveTab(), w->TI_Aplicacio);
        QCOMPARE(w->LB_App->Count(), 0);
        QVERIFY(!w->TimerDoorOpen->isActive());
        QVERIFY(SnapshotFolder().empty());
        QVERIFY(log_->Messages().isEmpty());
        QCOMPARE(w->FAppConfig->Btn_AccesAplicacio->text(), QString(">> Door Opener Configuration >>"));

        // The empty panel's hint leads to the editor like the rest of the list.
        DoubleClickAt(w.get(), QPoint(275, 80));
        QCOMPARE(w->TC->ActiveTab(), w->TI_settings);
        w->close();
    }

    void theButtonsMoveBetweenThePages() {
        StoreDoor(0, "10.0.0.1", "Door", 0, 10);
        auto w = OpenWindow();
        DoubleClickAt(w.get(), QPoint(200, 400));  // below the door buttons
        QCOMPARE(w->TC->ActiveTab(), w->TI_settings);
        QCOMPARE(w->LB_Settings->Count(), 1);

        QTest::mouseClick(w->imgConfig, Qt::LeftButton);
        QCOMPARE(w->TC->ActiveTab(), w->TI_config);
        QVERIFY(w->FAppConfig->P_AccesAplicacio->isVisible());

        QTest::mouseClick(w->FAppConfig->Btn_AccesAplicacio, Qt::LeftButton);
        QCOMPARE(w->TC->ActiveTab(), w->TI_settings);

        QTest::mouseClick(w->Btn_AccesViewer, Qt::LeftButton);
        QCOMPARE(w->TC->ActiveTab(), w->TI_Aplicacio);
        QCOMPARE(w->LB_App->Count(), 1);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    void eachPageLoadsItsOwnGeometrySet() {
        StoreGeometry("", 0, 10, 20, 500, 400);
        StoreGeometry("TI_Aplicacio_", 0, 100, 50, 420, 320);
        auto w = OpenWindow();
        QCOMPARE(w->TC->ActiveTab(), w->TI_Aplicacio);
        QCOMPARE(w->frameGeometry().topLeft(), QPoint(100, 50));
        w->VisualitzaSettings(w.get());
        QCOMPARE(w->frameGeometry(), QRect(10, 20, 500, 400));
        w->VisualitzaAplicacio(w.get());
        QCOMPARE(w->frameGeometry(), QRect(100, 50, 420, 320));

        // Showing the panel again while it is shown rebuilds it without reloading geometry.
        w->move(30, 40);
        StoreDoor(0, "10.0.0.1", "New", 0, 10);
        w->VisualitzaAplicacio(w.get());
        QCOMPARE(w->LB_App->Count(), 1);
        QCOMPARE(w->pos(), QPoint(30, 40));
        w->close();
    }

    // The panel set is applied as stored: no clamping to the desktop; a state outside 0-2 is
    // normal; a word not stored keeps the current value.
    void thePanelSetIsAppliedAsStored() {
        TAPIRegistry::SetInteger(registry_folder, "TI_Aplicacio_Left", 5000);
        TAPIRegistry::SetInteger(registry_folder, "TI_Aplicacio_Top", -300);
        TAPIRegistry::SetInteger(registry_folder, "TI_Aplicacio_WindowState", 7);
        auto w = OpenWindow();
        QCOMPARE(w->pos(), QPoint(5000, -300));
        QCOMPARE(w->size(), QSize(550, 605));
        QCOMPARE(GetWindowStateCode(w.get()), 0);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // A maximised panel comes back maximised, whatever the position and size stored with it.
    void aMaximisedPanelComesBackMaximised() {
        StoreGeometry("TI_Aplicacio_", 2, 100, 50, 420, 320);
        auto w = OpenWindow();
        QCOMPARE(GetWindowStateCode(w.get()), 2);
        QVERIFY(w->close());
        QCOMPARE(StoredInteger("TI_Aplicacio_WindowState"), std::optional<std::int32_t>(2));
    }

    void closingWritesTheSetOfThePageShownOnly_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("door panel") << "panel";
        QTest::newRow("editor") << "settings";
        QTest::newRow("frame") << "config";
    }
    void closingWritesTheSetOfThePageShownOnly() {
        QFETCH(QString, page);
        auto w = OpenWindow();
        // Moving between pages saves nothing.
        w->VisualitzaSettings(w.get());
        w->imgConfigClick(w.get());
        w->VisualitzaAplicacio(w.get());
        QVERIFY(NoneOfSetStored("") && NoneOfSetStored("TI_Aplicacio_"));

        if (page == "settings") w->VisualitzaSettings(w.get());
        if (page == "config") w->imgConfigClick(w.get());
        w->move(123, 45);
        w->resize(456, 378);
        const QRect frame = w->frameGeometry();
        QCOMPARE(frame.topLeft(), QPoint(123, 45));
        const std::array<int, 5> expected = {0, 123, 45, frame.width(), frame.height()};
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
        const std::string written = page == "panel" ? "TI_Aplicacio_" : "";
        const std::string untouched = page == "panel" ? "" : "TI_Aplicacio_";
        QVERIFY(SetStored(written));
        QCOMPARE(StoredGeometry(written), expected);
        QVERIFY(NoneOfSetStored(untouched));
        QVERIFY(log_->Messages().isEmpty());
        QCOMPARE(w->FAppConfig->gAPI, nullptr);

        // The stored set comes back on the next start.
        auto again = OpenWindow();
        if (page == "panel") QCOMPARE(again->frameGeometry().topLeft(), QPoint(123, 45));
        again->close();
    }

    // Starting and closing again and again keeps the stored size: the window never grows by
    // its decoration from one run to the next.
    void theStoredSizeSurvivesARestart_data() {
        QTest::addColumn<bool>("onPanel");
        QTest::newRow("door panel") << true;
        QTest::newRow("editor") << false;
    }
    void theStoredSizeSurvivesARestart() {
        QFETCH(bool, onPanel);
        const std::string prefix = onPanel ? "TI_Aplicacio_" : "";
        std::array<int, 5> first{};
        for (int run = 0; run < 2; ++run) {
            auto w = OpenWindow();
            if (!onPanel) w->VisualitzaSettings(w.get());
            QVERIFY(w->close());
            if (run == 0) first = StoredGeometry(prefix);
        }
        QCOMPARE(StoredGeometry(prefix), first);
    }

    // A settings store that can't be opened at closing time is reported, and the window still
    // closes and shuts the frame down.
    void aFailureWhileSavingIsReportedAndTheWindowStillCloses_data() {
        QTest::addColumn<bool>("onPanel");
        QTest::newRow("door panel") << true;
        QTest::newRow("editor") << false;
    }
    void aFailureWhileSavingIsReportedAndTheWindowStillCloses() {
#ifdef _WIN32
        QSKIP("The settings are the registry on Windows: there is no hive file to make unusable");
#endif
        QFETCH(bool, onPanel);
        auto w = OpenWindow();
        if (!onPanel) w->VisualitzaSettings(w.get());
        // A hive below a plain file can't be created, not even by root.
        const std::filesystem::path blocker = hive_->Dir() / "blocker";
        QFile f(QString::fromStdString(blocker.string()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        qputenv("BS2_REGISTRY", QByteArray::fromStdString((blocker / "hkcu.db").string()));

        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
        QCOMPARE(log_->Messages().size(), 1);
        QVERIFY2(log_->Messages().first().contains("Error opening"),
                 qPrintable(log_->Messages().first()));
        QCOMPARE(w->FAppConfig->gAPI, nullptr);
        // Closing again does nothing more.
        w->FormClose(w.get());
        QCOMPARE(log_->Messages().size(), 1);
        qputenv("BS2_REGISTRY", QByteArray::fromStdString(hive_->File().string()));
    }
};

ORMEL_DOOR_TEST_MAIN(MainWindowTest)
#include "MainWindow_test.moc"
