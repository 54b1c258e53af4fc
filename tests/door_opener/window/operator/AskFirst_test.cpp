// Doors that ask before opening, on the real window (offscreen): the question a press asks and
// what each answer does, the mark on such a door's buttons, and the editor row's context menu
// that sets the choice.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "widgets/TListBox.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace {
void StoreAsking(int n) { TAPIRegistry::SetBool(registry_folder, DoorConfirmValueName(n), true); }

// What the question box showed, and how the test answered it.
struct Question {
    bool shown = false;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
};

// Answers the next modal question box with `answer` (real key or mouse events on the box) and
// records what it showed; a box still open after the answer is closed so the test can't hang.
void AnswerNextQuestion(Question& seen, const std::function<void(QMessageBox*)>& answer) {
    QTimer::singleShot(0, [&seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.shown = true;
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        answer(box);
        if (QApplication::activeModalWidget() == box) box->reject();
    });
}

QAbstractButton* BoxButton(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

class AskFirstTest : public QObject, DoorWindowFixture {
    Q_OBJECT

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    // Only "Open" goes on to the press; Cancel, Escape and Enter (Cancel is the default, so a
    // second Enter can't open the door) send nothing. The door is pressed with the mouse and with
    // Enter on its focused button, on the panel and in the editor.
    void aPressOfADoorThatAsksWaitsForOpen_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sent");
        for (const char* page : {"panel", "editor"}) {
            for (const char* press : {"mouse", "Enter"}) {
                QTest::addRow("%s, %s, Open clicked", page, press) << page << press << "click Open" << true;
                QTest::addRow("%s, %s, Cancel clicked", page, press) << page << press << "click Cancel" << false;
                QTest::addRow("%s, %s, Escape", page, press) << page << press << "Escape" << false;
                QTest::addRow("%s, %s, Enter", page, press) << page << press << "Enter" << false;
            }
        }
    }
    void aPressOfADoorThatAsksWaitsForOpen() {
        QFETCH(QString, page);
        QFETCH(QString, press);
        QFETCH(QString, answer);
        QFETCH(bool, sent);
        DoorController controller(OwnAddress(1));
        StoreDoor(0, OwnLoopbackAddress(2), "Other", 0, 10);
        StoreDoor(1, OwnLoopbackAddress(1), "Yard gate", 2, 30);
        StoreAsking(1);
        auto w = OpenActiveWindow();
        QVERIFY(w);
        if (page == "editor") w->VisualitzaSettings(w.get());
        TDoorButton* button = page == "editor" ? DoorButtonInEditor(*w, 1) : DoorButtonOnPanel(*w, 1);
        QVERIFY(button);

        Question seen;
        AnswerNextQuestion(seen, [answer](QMessageBox* box) {
            if (answer == "click Open" || answer == "click Cancel") {
                QAbstractButton* b = BoxButton(box, answer == "click Open" ? "Open" : "Cancel");
                if (b) QTest::mouseClick(b, Qt::LeftButton);
            } else {
                QTest::keyClick(box, answer == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
            }
        });
        if (press == "mouse") {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
        }
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, QString("Open Yard gate?"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.buttons.size(), 2);
        QVERIFY(seen.buttons.contains("Open"));
        QVERIFY(seen.buttons.contains("Cancel"));
        QCOMPARE(seen.defaultButton, QString("Cancel"));
        QCOMPARE(seen.escapeButton, QString("Cancel"));
        if (sent) {
            QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
            QCOMPARE(controller.Sessions()[0].bytes, ExpectedCommand(2, 30));
        } else {
            QTest::qWait(200);  // a connection made by mistake would be accepted meanwhile
            QVERIFY(controller.Sessions().empty());
            QVERIFY(!button->Confirming());
            QVERIFY(!QApplication::overrideCursor());
        }
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // A door that doesn't ask opens at once, as it always did: no box comes up.
    void aDoorThatDoesntAskOpensAtOnce() {
        DoorController controller(OwnAddress(3));
        StoreDoor(0, OwnLoopbackAddress(3), "Front", 1, 10);
        TAPIRegistry::SetBool(registry_folder, DoorConfirmValueName(0), false);  // stored as "no"
        auto w = OpenWindow();
        Question seen;
        AnswerNextQuestion(seen, [](QMessageBox*) {});
        QTest::mouseClick(DoorButtonOnPanel(*w, 0), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
        QVERIFY(!seen.shown);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // The panel marks the doors that ask: a badge at the right end that the others don't have, and
    // the accessible description screen readers read out.
    void thePanelMarksTheDoorsThatAsk() {
        StoreDoor(0, "127.0.0.1", "Asks", 0, 10);
        StoreDoor(1, "127.0.0.1", "Opens", 0, 10);
        StoreAsking(0);
        auto w = OpenWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        TDoorButton* asks = DoorButtonOnPanel(*w, 0);
        TDoorButton* opens = DoorButtonOnPanel(*w, 1);
        QVERIFY(asks->AsksFirst());
        QVERIFY(!opens->AsksFirst());
        auto description = [](QWidget* widget) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
            return a ? a->text(QAccessible::Description) : QString("no accessible interface");
        };
        QCOMPARE(description(asks), QString("Asks before opening"));
        QVERIFY(!description(opens).contains("Asks before opening"));
        // The two buttons' right ends are drawn alike but for the mark.
        const QImage a = asks->grab().toImage();
        const QImage b = opens->grab().toImage();
        QCOMPARE(a.size(), b.size());
        const QRect corner(a.width() - 24, 0, 24, a.height());
        int differing = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
        QVERIFY2(differing > 20, qPrintable(QString("%1 pixels differ at the right end").arg(differing)));
        w->close();
    }

    // The editor row's context menu sets and clears the choice, stored at once: the value while
    // the door asks, none when it doesn't (as in a folder from before the choice existed). The
    // row's try button and then the panel show it.
    void theRowMenuSetsAndClearsTheChoiceAtOnce() {
        StoreDoor(0, "127.0.0.1", "Zero", 0, 10);
        StoreDoor(1, "127.0.0.1", "One", 0, 10);
        auto w = OpenActiveWindow();
        QVERIFY(w);
        w->VisualitzaSettings(w.get());
        const FolderSnapshot before = SnapshotFolder();

        QCOMPARE(ToggleAskBeforeOpening(*w, 1), std::optional(false));
        QCOMPARE(StoredInteger(DoorConfirmValueName(1)), std::optional(1));
        QVERIFY(!ValueStored(DoorConfirmValueName(0)));
        QVERIFY(DoorButtonInEditor(*w, 1)->AsksFirst());
        QVERIFY(!DoorButtonInEditor(*w, 0)->AsksFirst());

        w->VisualitzaAplicacio(w.get());
        QVERIFY(DoorButtonOnPanel(*w, 1)->AsksFirst());
        QVERIFY(!DoorButtonOnPanel(*w, 0)->AsksFirst());

        w->VisualitzaSettings(w.get());
        QVERIFY2(DoorButtonInEditor(*w, 1)->AsksFirst(), "a rebuilt row reads it back");
        QCOMPARE(ToggleAskBeforeOpening(*w, 1), std::optional(true));
        QVERIFY(!ValueStored(DoorConfirmValueName(1)));
        QVERIFY(!DoorButtonInEditor(*w, 1)->AsksFirst());
        QCOMPARE(SnapshotFolder(), before);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(AskFirstTest)
#include "AskFirst_test.moc"
