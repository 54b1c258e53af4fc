// The door panel end to end: the real window on a hive of its own, a press on a door button, and
// a door controller listening on a loopback address of the test's own.

#include "widgets/ControlTags.h"
#include "widgets/TListBox.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/PageControl.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "tests/support/OwnLoopbackAddress.h"
#include "tests/support/TempHive.h"

#include "platform/tcp/TcpClient.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// Three seconds of time-out, and room for a busy machine: bounded, as against waiting for ever.
constexpr int kPressBoundMs = 10000;

QPushButton* PanelButton(const TFMain& w, int i) {
    TListBoxItem* item = w.LB_App->ItemByIndex(i);
    return item ? item->findChild<QPushButton*>() : nullptr;
}

// Presses door `i` of the panel and returns how long the press kept the UI thread.
qint64 Press(const TFMain& w, int i) {
    QPushButton* button = PanelButton(w, i);
    if (!button) return -1;
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(button, Qt::LeftButton);
    return t.elapsed();
}
}  // namespace

class DoorPanelTest : public QObject, DoorWindowFixture {
    Q_OBJECT

private slots:
    void init() {
        BeginTest();
    }
    void cleanup() {
        EndTest();
    }

    void buttonsFollowTheStoredDoors() {
        StoreDoor(0, "127.0.0.1", "Main gate", 1, 10);
        StoreDoor(1, "127.0.0.1", "", 0, 10);
        StoreDoor(2, "", "After the gap", 0, 10);
        StoreDoor(3, "127.0.0.1", "Never shown", 0, 10);
        auto w = OpenWindow();
        QCOMPARE(w->TC->ActiveTab(), w->TI_Aplicacio);
        QCOMPARE(w->LB_App->Count(), 2);
        QCOMPARE(PanelButton(*w, 0)->text(), QString("Main gate"));
        QVERIFY(PanelButton(*w, 0)->isEnabled());
        QCOMPARE(PanelButton(*w, 1)->text(), QString("---"));
        QVERIFY(!PanelButton(*w, 1)->isEnabled());
        QFont f = PanelButton(*w, 0)->font();
        QVERIFY(f.bold());
        QCOMPARE(f.pixelSize(), 20);
        QCOMPARE(w->LB_App->ItemByIndex(0)->height(), 35);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // An "&" in a door's name is shown, not taken for a keyboard shortcut mark.
    void anAmpersandInANameIsShownAsWritten() {
        StoreDoor(0, "127.0.0.1", "R&D lab", 1, 10);
        auto w = OpenWindow();
        QCOMPARE(PanelButton(*w, 0)->text(), QString("R&&D lab"));
        w->close();
    }

    // A long list: every door has its button where the operator scrolls to it, in door order.
    void aLongListShowsEveryDoorWhereItIsScrolledTo() {
        const int doors = 120;
        for (int n = 0; n < doors; ++n)
            StoreDoor(n, "127.0.0.1", "Door " + std::to_string(n), 0, 10);
        auto w = OpenWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->LB_App->Count(), doors);
        QScrollBar* bar = w->LB_App->verticalScrollBar();
        for (int value : {0, bar->maximum() / 2, bar->maximum()}) {
            bar->setValue(value);
            QCoreApplication::processEvents();
            const int h = w->LB_App->viewport()->height();
            for (int y0 : {17, h / 2, h - 20}) {
                const int y = y0 - (value + y0) % 35 + 17;  // the middle of the item there
                const QPoint at(w->LB_App->viewport()->width() / 2, y);
                auto* button = qobject_cast<QPushButton*>(w->LB_App->viewport()->childAt(at));
                QVERIFY2(button, qPrintable(QString("no button at %1 with scroll %2").arg(y).arg(value)));
                const int n = (value + y) / 35;
                QCOMPARE(button->text(), QString("Door %1").arg(n));
                QCOMPARE(Tag(button), n);
            }
        }
        QCOMPARE(PanelButton(*w, doors - 1)->text(), QString("Door %1").arg(doors - 1));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // Growing the window only in height reveals doors that had no button yet: they get theirs.
    void aTallerWindowShowsEveryDoorItHasRoomFor() {
        const int doors = 100;
        for (int n = 0; n < doors; ++n)
            StoreDoor(n, "127.0.0.1", "Door " + std::to_string(n), 0, 10);
        auto w = OpenWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->resize(w->width(), 1800);
        QCoreApplication::processEvents();
        const int h = w->LB_App->viewport()->height();
        QVERIFY(h > 35 * 40);
        for (int n = 0; n * 35 + 17 < h; ++n) {
            const QPoint at(w->LB_App->viewport()->width() / 2, n * 35 + 17);
            auto* button = qobject_cast<QPushButton*>(w->LB_App->viewport()->childAt(at));
            QVERIFY2(button, qPrintable(QString("no button for door %1").arg(n)));
            QCOMPARE(button->text(), QString("Door %1").arg(n));
        }
        w->close();
    }

    void pressDeliversTheExactCommandThenTheEndOfStream_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("relay");
        QTest::addColumn<int>("openTime");
        QTest::newRow("relay 1, time 10") << OwnAddress(1) << 1 << 10;
        QTest::newRow("relay 2, time 50") << OwnAddress(2) << 2 << 50;
        QTest::newRow("time 0 is sent as 0") << OwnAddress(3) << 0 << 0;
    }
    void pressDeliversTheExactCommandThenTheEndOfStream() {
        QFETCH(QString, address);
        QFETCH(int, relay);
        QFETCH(int, openTime);
        DoorController controller(address);
        StoreDoor(0, "127.0.0.1", "Other", 0, 10);
        StoreDoor(1, address.toStdString(), "Door", relay, openTime);
        auto w = OpenWindow();
        const FolderSnapshot before = SnapshotFolder();

        QVERIFY(Press(*w, 1) < kPressBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
        const QByteArray expected = ExpectedCommand(relay, openTime);
        QCOMPARE(controller.Sessions()[0].bytes, expected);
        if (relay == 1 && openTime == 10) QCOMPARE(expected.size(), 100);
        QVERIFY(!w->wsc->Connected());
        QVERIFY(log_->Messages().isEmpty());
        QVERIFY(SnapshotFolder() == before);

        // Once per press: nothing more arrives later.
        QTest::qWait(300);
        QCOMPARE(controller.Sessions().size(), std::size_t{1});
        w->close();
    }

    void aDoorWhoseValuesWereNeverStoredCantBeOpened_data() {
        QTest::addColumn<bool>("storeRelay");
        QTest::addColumn<QString>("message");
        QTest::newRow("no relay") << false
                                  << "CONNECTION ERROR! Failed to get data for 'App_Ormel_RELAY_0'\n\nDoor at " + OwnAddress(4);
        QTest::newRow("no opening time")
            << true << "CONNECTION ERROR! Failed to get data for 'App_Ormel_OPEN_TIME_0'\n\nDoor at " + OwnAddress(4);
    }
    void aDoorWhoseValuesWereNeverStoredCantBeOpened() {
        QFETCH(bool, storeRelay);
        QFETCH(QString, message);
        DoorController controller(OwnAddress(4));
        StoreDoor(0, OwnAddress(4).toStdString(), "Door", storeRelay ? std::optional<std::int32_t>(1) : std::nullopt,
                  std::nullopt);
        auto w = OpenWindow();
        const FolderSnapshot before = SnapshotFolder();
        Press(*w, 0);
        QCOMPARE(log_->Messages(), QStringList{message});
        QTest::qWait(200);
        QVERIFY(controller.Sessions().empty());
        QVERIFY(SnapshotFolder() == before);
        w->close();
    }

    // Every bad address ends in "CONNECTION ERROR! " and a reason, within the client's bound,
    // with nothing sent and nothing written.
    void badControllerEndsInAConnectionError_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("silentAt");
        QTest::newRow("refused") << OwnAddress(5) << "";
        QTest::newRow("silent") << OwnAddress(6) << OwnAddress(6);
        QTest::newRow("letters") << "abcdefgh" << "";
        QTest::newRow("spaces") << "  door one  " << "";
        QTest::newRow("10,000 characters") << QString(10000, 'a') << "";
        QTest::newRow("name that doesn't resolve") << "door-controller.invalid" << "";
        QTest::newRow("not quite an address") << "127.42.0.300" << "";
    }
    void badControllerEndsInAConnectionError() {
        QFETCH(QString, ip);
        QFETCH(QString, silentAt);
        std::unique_ptr<SilentDoorController> silent;
        if (!silentAt.isEmpty()) silent = std::make_unique<SilentDoorController>(silentAt);
        StoreDoor(0, ip.toStdString(), "Door", 1, 10);
        auto w = OpenWindow();
        const FolderSnapshot before = SnapshotFolder();

        const qint64 elapsed = Press(*w, 0);
        QVERIFY2(elapsed >= 0 && elapsed < kPressBoundMs, qPrintable(QString::number(elapsed)));
        if (!silentAt.isEmpty()) QVERIFY2(elapsed >= 2500, "the silent controller was answered");
        QCOMPARE(log_->Messages().size(), 1);
        const QString shown = log_->Messages().first();
        qInfo() << shown.left(200);
        QVERIFY2(shown.startsWith("CONNECTION ERROR! "), qPrintable(shown));
        QVERIFY2(shown.size() > QString("CONNECTION ERROR! ").size() + 3, qPrintable(shown));
        QVERIFY(!w->wsc->Connected());
        QVERIFY(!w->TimerDoorOpen->isActive());
        QVERIFY(SnapshotFolder() == before);
        // The window is still alive and usable.
        QVERIFY(w->isVisible());
        w->close();
    }

    // A second press while the first command is still pending waits for it: each door gets its
    // own command, the first one first.
    void aPressWhileACommandIsPendingWaitsItsTurn() {
        // Both doors on one controller, at an address of this process's own; the commands tell
        // them apart.
        const std::string address = OwnLoopbackAddress();
        DoorController controller(QString::fromStdString(address));
        StoreDoor(0, address, "First", 1, 10);
        StoreDoor(1, address, "Second", 2, 50);
        auto w = OpenWindow();
        Press(*w, 0);
        Press(*w, 1);  // within the first press's 100 ms: no event ran in between
        QTRY_VERIFY_WITH_TIMEOUT(controller.Sessions().size() == 2 && controller.Sessions()[1].ended, 5000);
        QCOMPARE(controller.Sessions()[0].bytes, ExpectedCommand(1, 10));
        QCOMPARE(controller.Sessions()[1].bytes, ExpectedCommand(2, 50));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // A waiting press whose connection fails is reported once; the press before it was delivered.
    void aWaitingPressThatFailsIsReportedAfterThePressBefore() {
        const std::string address = OwnLoopbackAddress();
        DoorController first(QString::fromStdString(address));
        StoreDoor(0, address, "First", 1, 10);
        StoreDoor(1, OwnAddress(10).toStdString(), "Refusing", 2, 50);  // nobody listens there
        auto w = OpenWindow();
        Press(*w, 0);
        Press(*w, 1);
        QVERIFY(log_->Messages().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(first.OneSessionEnded(), 5000);
        QCOMPARE(first.Sessions()[0].bytes, ExpectedCommand(1, 10));
        QTRY_COMPARE_WITH_TIMEOUT(log_->Messages().size(), 1, 5000);
        QVERIFY2(log_->Messages().first().startsWith("CONNECTION ERROR! Connection refused by " + OwnAddress(10) + ":65442"),
                 qPrintable(log_->Messages().first()));
        QVERIFY(log_->Messages().first().endsWith("\n\nRefusing at " + OwnAddress(10)));
        QTest::qWait(300);
        QCOMPARE(log_->Messages().size(), 1);  // no second report from the timer
        w->close();
    }

    // A send that fails in the timer is reported as every failed press; the program carries on
    // and the next press works (once the double-click interval of the failed one is over).
    void aFailedSendIsReportedAndTheProgramCarriesOn() {
        DoorController controller(OwnAddress(11));
        StoreDoor(0, OwnAddress(11).toStdString(), "Door", 1, 10);
        auto w = OpenWindow();
        Press(*w, 0);
        QVERIFY(w->TimerDoorOpen->isActive());
        w->wsc->Disconnect();  // the connection is gone when the timer fires
        QTRY_VERIFY_WITH_TIMEOUT(!log_->Messages().isEmpty(), 2000);
        QVERIFY2(log_->Messages().first().startsWith("CONNECTION ERROR! "), qPrintable(log_->Messages().first()));
        QVERIFY(!w->TimerDoorOpen->isActive());

        log_->Clear();
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        Press(*w, 0);
        QTRY_VERIFY_WITH_TIMEOUT(controller.Sessions().size() == 2 && controller.Sessions()[1].ended, 5000);
        QCOMPARE(controller.Sessions()[1].bytes, ExpectedCommand(1, 10));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(DoorPanelTest)
#include "DoorPanel_test.moc"
