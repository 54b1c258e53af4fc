// The keyboard on the door panel, on the real window (offscreen) with real key events: Alt+1 ...
// Alt+9 press the first nine doors (a door that asks still asks), and typing the start of a
// door's name moves the focus to it, for Enter to press.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/PageControl.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "widgets/ControlTags.h"
#include "widgets/TListBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace {
// The panel position of the door button that has the focus, -1 when none has.
int FocusedDoor() {
    auto* button = qobject_cast<TDoorButton*>(QApplication::focusWidget());
    return button ? Tag(button) : -1;
}

// Sets the platform's keyboard-input interval for one test.
class ScopedKeyboardInputInterval {
public:
    explicit ScopedKeyboardInputInterval(int ms) : saved_(QApplication::keyboardInputInterval()) {
        QApplication::setKeyboardInputInterval(ms);
    }
    ~ScopedKeyboardInputInterval() { QApplication::setKeyboardInputInterval(saved_); }

private:
    int saved_;
};

void StoreNamed(const std::vector<const char*>& names) {
    for (std::size_t n = 0; n < names.size(); ++n) StoreDoor(int(n), "127.0.0.1", names[n], 0, 10);
}
}  // namespace

class DoorKeysTest : public QObject, DoorWindowFixture {
    Q_OBJECT

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    // Alt+N presses door N-1 from anywhere on the panel, whichever button has the focus; the
    // tool tip names the key.
    void altAndADigitPressesThatDoor_data() {
        QTest::addColumn<int>("door");
        QTest::newRow("Alt+1") << 0;
        QTest::newRow("Alt+3") << 2;
        QTest::newRow("Alt+9") << 8;
    }
    void altAndADigitPressesThatDoor() {
        QFETCH(int, door);
        const std::string address = OwnLoopbackAddress(door + 1);
        DoorController controller(QString::fromStdString(address));
        for (int n = 0; n < 12; ++n)
            StoreDoor(n, n == door ? address : OwnLoopbackAddress(99), "Door " + std::to_string(n), 1, 10 + n);
        auto w = OpenActiveWindow();
        QVERIFY(w);
        w->resize(w->width(), 150);  // door 9 is out of view, its button maybe not made yet
        DoorButtonOnPanel(*w, door == 0 ? 1 : 0)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_1 + door), Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
        QCOMPARE(controller.Sessions()[0].bytes, ExpectedCommand(1, 10 + door));
        QCOMPARE(DoorButtonOnPanel(*w, door)->toolTip(),
                 QString("Door %1 (%2)").arg(door).arg(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + door)).toString(QKeySequence::NativeText)));
        QVERIFY(DoorButtonOnPanel(*w, 9)->toolTip().isEmpty());  // only the first nine have keys
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // A door that asks asks when its key presses it, and opens only with "Open".
    void aKeyPressOfADoorThatAsksStillAsks() {
        DoorController controller(OwnAddress(20));
        StoreDoor(0, OwnLoopbackAddress(21), "Other", 0, 10);
        StoreDoor(1, OwnLoopbackAddress(20), "Yard gate", 2, 30);
        TAPIRegistry::SetBool(registry_folder, DoorConfirmValueName(1), true);
        auto w = OpenActiveWindow();
        QVERIFY(w);
        for (const bool open : {false, true}) {
            QApplication::setActiveWindow(w.get());  // back from the last box
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            DoorButtonOnPanel(*w, 0)->setFocus();
            QVERIFY(QApplication::focusWidget());
            QString asked;
            QTimer::singleShot(0, [&asked, open] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                asked = box->text();
                if (open) {
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == "Open") QTest::mouseClick(b, Qt::LeftButton);
                } else {
                    QTest::keyClick(box, Qt::Key_Escape);
                }
                if (QApplication::activeModalWidget() == box) box->reject();
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::AltModifier);
            QCOMPARE(asked, QString("Open Yard gate?"));
            if (!open) {
                QTest::qWait(200);
                QVERIFY(controller.Sessions().empty());
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
        QCOMPARE(controller.Sessions()[0].bytes, ExpectedCommand(2, 30));
        w->close();
    }

    // The keys belong to the panel: on the settings page, or on a door without a name (a
    // disabled button), they press nothing.
    void theKeysPressNothingOffThePanelOrOnADisabledDoor() {
        DoorController controller(OwnAddress(30));
        StoreDoor(0, OwnLoopbackAddress(30), "Zero", 0, 10);
        StoreDoor(1, OwnLoopbackAddress(30), "", 0, 10);
        auto w = OpenActiveWindow();
        QVERIFY(w);
        QTest::keyClick(w.get(), Qt::Key_2, Qt::AltModifier);
        QTest::keyClick(w.get(), Qt::Key_5, Qt::AltModifier);  // no door 4
        w->VisualitzaSettings(w.get());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_1, Qt::AltModifier);
        QTest::qWait(200);
        QVERIFY(controller.Sessions().empty());
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // Typing moves the focus to the next door whose name starts with what was typed: case does
    // not count, accents do; the same letter again steps on to the next door with it; Enter then
    // presses the door found. Nothing is pressed by the typing itself.
    void typingMovesTheFocusToTheDoorWhoseNameStartsWithIt() {
        const ScopedKeyboardInputInterval interval(60 * 1000);  // every key below is "in time"
        DoorController controller(OwnAddress(40));
        const std::vector<std::string> names = {"Alpha", "beta", "Élan", "elm", "Bravo", "Back door"};  // Bravo at address 40
        for (std::size_t n = 0; n < names.size(); ++n)
            StoreDoor(int(n), n == 4 ? OwnLoopbackAddress(40) : OwnLoopbackAddress(41), names[n], 0, 10);
        auto w = OpenActiveWindow();
        QVERIFY(w);
        DoorButtonOnPanel(*w, 0)->setFocus();

        QTest::keyClick(QApplication::focusWidget(), 'B');
        QCOMPARE(FocusedDoor(), 1);  // "beta": case doesn't count
        QTest::keyClick(QApplication::focusWidget(), 'r');
        QCOMPARE(FocusedDoor(), 4);  // "br": on to "Bravo"
        QTest::keyClick(QApplication::focusWidget(), 'x');
        QCOMPARE(FocusedDoor(), 4);  // "brx" matches nothing: the focus stays
        QVERIFY(controller.Sessions().empty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    void theSameLetterStepsThroughTheDoorsAndAccentsCount() {
        const ScopedKeyboardInputInterval interval(60 * 1000);
        StoreNamed({"Alpha", "beta", "Élan", "elm", "Bravo", "Back door"});
        auto w = OpenActiveWindow();
        QVERIFY(w);
        DoorButtonOnPanel(*w, 0)->setFocus();
        std::vector<int> steps;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), 'b');
            steps.push_back(FocusedDoor());
        }
        QCOMPARE(steps, (std::vector<int>{1, 4, 5, 1}));  // "b", "bb", "bbb", "bbbb": wraps round

        const ScopedKeyboardInputInterval forget(1);
        QTest::qWait(50);  // longer than the interval: what was typed is forgotten
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"));
        QApplication::sendEvent(QApplication::focusWidget(), &accented);
        QCOMPARE(FocusedDoor(), 2);  // "Élan", not "elm"
        QTest::qWait(50);
        QTest::keyClick(QApplication::focusWidget(), 'e');
        QCOMPARE(FocusedDoor(), 3);  // "elm", not "Élan"
        w->close();
    }

    // After the keyboard-input interval a letter starts a new search instead of adding to the
    // last one; with no door button focused the panel still takes the letters.
    void aPauseLongerThanTheIntervalStartsANewSearch() {
        StoreNamed({"Alpha", "Annex", "Boiler", "North"});
        auto w = OpenActiveWindow();
        QVERIFY(w);
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        const ScopedKeyboardInputInterval interval(1);
        QTest::keyClick(w.get(), 'a');
        QCOMPARE(FocusedDoor(), 0);
        QTest::qWait(50);
        QTest::keyClick(QApplication::focusWidget(), 'n');
        QCOMPARE(FocusedDoor(), 3);  // a new "n", not "an" ("Annex")
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(DoorKeysTest)
#include "DoorKeys_test.moc"
