// One press per intention, with mouse events that take the platform's input path (the toolkit
// itself makes the double click out of two clicks): a double click or a repeated Enter sends one
// command, a click right after a press ends is the rest of it, and a press of another door while
// one runs waits its turn instead of taking over the connection.

// The widget forms of the QTest mouse functions go through the window, as real input does.
#define QTEST_QPA_MOUSE_HANDLING

#include "widgets/TListBox.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "tests/support/OwnLoopbackAddress.h"

#include <QApplication>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {
// The door port is fixed: every controller listens on an address of this process's own.
const QString kAddress = QString::fromStdString(OwnLoopbackAddress());

TDoorButton* ButtonOn(TFMain& w, const QString& page, int door) {
    if (page == "editor") {
        w.VisualitzaSettings(&w);
        TListBoxItem* row = w.LB_Settings->ItemByIndex(door);
        return row ? row->findChild<TDoorButton*>(TFMain::kRowBtnOpen) : nullptr;
    }
    TListBoxItem* item = w.LB_App->ItemByIndex(door);
    return item ? item->findChild<TDoorButton*>() : nullptr;
}

// The platform's double-click interval, `ms` for this object's lifetime.
class ScopedDoubleClickInterval {
public:
    explicit ScopedDoubleClickInterval(int ms) : old_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(ms);
    }
    ~ScopedDoubleClickInterval() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(old_); }

private:
    int old_;
};
}  // namespace

class OnePressTest : public QObject, DoorWindowFixture {
    Q_OBJECT

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void aDoubleClickOrARepeatedEnterIsOneCommand_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("gesture");
        for (const char* page : {"panel", "editor"}) {
            QTest::addRow("%s, double click", page) << page << "double click";
            QTest::addRow("%s, Enter twice", page) << page << "Enter twice";
        }
    }
    void aDoubleClickOrARepeatedEnterIsOneCommand() {
        QFETCH(QString, page);
        QFETCH(QString, gesture);
        DoorController controller(kAddress);
        StoreDoor(0, kAddress.toStdString(), "Door", 1, 10);
        auto w = OpenWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        TDoorButton* button = ButtonOn(*w, page, 0);
        QVERIFY(button);
        if (gesture == "double click") {
            QTest::mouseDClick(button, Qt::LeftButton);
        } else {
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
            QTest::keyClick(button, Qt::Key_Return);
        }
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
        // A second command would follow the first at once; none comes.
        QTest::qWait(QApplication::doubleClickInterval() + 300);
        QCOMPARE(controller.Sessions().size(), std::size_t(1));
        QCOMPARE(controller.Sessions()[0].bytes, ExpectedCommand(1, 10));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // A click within the double-click interval after a press ended is the rest of that press; a
    // click after it is a new press.
    void theDoubleClickIntervalAfterAPressBelongsToIt() {
        DoorController controller(kAddress);
        StoreDoor(0, kAddress.toStdString(), "Door", 0, 10);
        auto w = OpenWindow();
        TDoorButton* button = ButtonOn(*w, "panel", 0);
        QVERIFY(button);
        {
            const ScopedDoubleClickInterval longInterval(60000);
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(button->Confirming(), 5000);  // the press has ended
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::qWait(300);
            QCOMPARE(controller.Sessions().size(), std::size_t(1));
        }
        const ScopedDoubleClickInterval shortInterval(100);
        QTest::qWait(200);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(controller.Sessions().size(), std::size_t(2), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(controller.Sessions()[1].ended, 5000);
        QCOMPARE(controller.Sessions()[1].bytes, ExpectedCommand(0, 10));
        w->close();
    }

    // Clicks on other doors while door 0's press runs: each of them is pressed once, after it, in
    // the order clicked; door 0's own command still goes out first, on its own connection. (The
    // three doors share one controller and tell themselves apart by their commands.)
    void otherDoorsClickedDuringAPressArePressedAfterIt() {
        DoorController controller(kAddress);
        StoreDoor(0, kAddress.toStdString(), "First", 0, 10);
        StoreDoor(1, kAddress.toStdString(), "Second", 1, 20);
        StoreDoor(2, kAddress.toStdString(), "Third", 2, 30);
        auto w = OpenWindow();
        TDoorButton* button0 = ButtonOn(*w, "panel", 0);
        TDoorButton* button1 = ButtonOn(*w, "panel", 1);
        TDoorButton* button2 = ButtonOn(*w, "panel", 2);
        QVERIFY(button0 && button1 && button2);
        // The first press waits for its timer, inside the window's event loop, when the others
        // come: connecting on loopback returns at once.
        QTest::mouseClick(button0, Qt::LeftButton);
        QVERIFY(w->TimerDoorOpen->isActive());
        QTest::mouseDClick(button2, Qt::LeftButton);
        QTest::mouseClick(button1, Qt::LeftButton);
        auto ended = [&] {
            const auto& sessions = controller.Sessions();
            return std::count_if(sessions.begin(), sessions.end(), [](const auto& s) { return s.ended; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended() == 3, 10000);
        QTest::qWait(QApplication::doubleClickInterval() + 300);
        QCOMPARE(controller.Sessions().size(), std::size_t(3));
        QCOMPARE(controller.Sessions()[0].bytes, ExpectedCommand(0, 10));
        QCOMPARE(controller.Sessions()[1].bytes, ExpectedCommand(2, 30));
        QCOMPARE(controller.Sessions()[2].bytes, ExpectedCommand(1, 20));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(OnePressTest)
#include "OnePress_test.moc"
