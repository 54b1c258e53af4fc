// The editor and the panel while another program (doorctl from the build, a process of its own)
// changes the door list: an edit, a deletion or a press lands on the door its row or button showed,
// wherever that door now stands, or on none; the pages show the list as it is now.

#include "app/Parameters.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/DoorctlRun.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "tests/support/ProgramFolder.h"
#include "widgets/TListBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {
// doorctl, the second program.
QString DoorctlProgram() { return QString::fromStdString(FromProgramFolder(DOORCTL_EXE)); }
QString Doorctl(const QStringList& args) { return RunDoorctl(DoorctlProgram(), args); }

// The names of the stored door list, in order.
QStringList StoredNames() {
    QStringList names;
    for (int n = 0; !StoredString(DoorIpValueName(n)).empty(); ++n)
        names << QString::fromStdString(StoredString(DoorNameValueName(n)));
    return names;
}


QLineEdit* NameEdit(const TFMain& w, int row) { return RowControl<QLineEdit>(w, row, TFMain::kRowEditName); }

// The editor's position of the row holding `control`.
int PositionOf(const TFMain& w, const QWidget* control) {
    for (const QObject* o = control; o; o = o->parent())
        if (auto* row = qobject_cast<const TListBoxItem*>(o)) return w.LB_Settings->IndexOf(row);
    return -1;
}

QPushButton* PanelButton(const TFMain& w, int i) {
    TListBoxItem* item = w.LB_App->ItemByIndex(i);
    return item ? item->findChild<QPushButton*>() : nullptr;
}

void StoreFiveDoors() {
    for (int n = 0; n < 5; ++n) StoreDoor(n, "10.0.0." + std::to_string(n + 1), "g" + std::to_string(n), 0, 10);
}

// Types `text` into `edit` where its cursor is, as the operator does.
void TypeAtTheEnd(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, text);
}
}  // namespace

class DoorListChangesTest : public QObject, DoorWindowFixture {
    Q_OBJECT

    std::unique_ptr<TFMain> OpenEditor() {
        auto w = OpenWindow();
        w->show();
        w->VisualitzaSettings(w.get());
        QApplication::setActiveWindow(w.get());
        return w;
    }

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    // A door inserted elsewhere above the row being typed in: the keystroke goes to that row's
    // door where it now stands, the row moves there with the focus and the cursor, and a later
    // deletion takes the door its row shows.
    void aKeystrokeAfterAnInsertionElsewhereGoesToTheRowsDoor() {
        StoreFiveDoors();
        auto w = OpenEditor();
        QLineEdit* edit = NameEdit(*w, 2);
        QVERIFY(edit);
        TypeAtTheEnd(edit, "");
        QCOMPARE(Doorctl({"doors", "insert-after", "0", "--ip", "10.0.0.99", "--name", "NEW"}), QString());

        QTest::keyClicks(edit, "X");  // before the page's own poll has looked
        QCOMPARE(StoredNames(), (QStringList{"g0", "NEW", "g1", "g2X", "g3", "g4"}));
        QCOMPARE(w->LB_Settings->Count(), 6);
        QCOMPARE(PositionOf(*w, edit), 3);
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->text(), QString("g2X"));
        QCOMPARE(edit->cursorPosition(), 3);
        w->LB_Settings->MakeItem(1);
        QCOMPARE(NameEdit(*w, 1)->text(), QString("NEW"));

        QToolButton* del = RowControl<QToolButton>(*w, 5, TFMain::kRowBtnDel);
        QVERIFY(del);
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(StoredNames(), (QStringList{"g0", "NEW", "g1", "g2X", "g3"}));
        QVERIFY(!ValueStored(DoorRelayValueName(5)));
        QVERIFY2(log_->Messages().isEmpty(), qPrintable(log_->Messages().join("\n")));
        w->close();
    }

    // What the editor itself stored for a door (here its ask-first choice) is part of the door
    // the row shows: a change elsewhere afterwards still finds the row's door.
    void anEditorsOwnChoiceKeepsItsRowsDoorFoundAfterAChangeElsewhere() {
        StoreFiveDoors();
        auto w = OpenEditor();
        w->StoreAskBeforeOpening(w->LB_Settings->ItemByIndex(2), true);
        QLineEdit* edit = NameEdit(*w, 2);
        TypeAtTheEnd(edit, "");
        QCOMPARE(Doorctl({"doors", "insert-after", "0", "--ip", "10.0.0.99", "--name", "NEW"}), QString());
        QTest::keyClicks(edit, "X");
        QCOMPARE(StoredNames(), (QStringList{"g0", "NEW", "g1", "g2X", "g3", "g4"}));
        QVERIFY(ValueStored(DoorConfirmValueName(3)));
        QVERIFY2(log_->Messages().isEmpty(), qPrintable(log_->Messages().join("\n")));
        w->close();
    }

    // The editor's own insertion stores a door with an empty IP, where the list as others read it
    // ends: a change elsewhere afterwards keeps the rows below it, and their keystrokes reach
    // their doors.
    void aChangeElsewhereAfterTheEditorsOwnInsertionKeepsTheRowsBelowIt() {
        StoreFiveDoors();
        auto w = OpenEditor();
        QTest::mouseClick(RowControl<QToolButton>(*w, 0, TFMain::kRowBtnAdd), Qt::LeftButton);
        QCOMPARE(w->LB_Settings->Count(), 6);
        QLineEdit* edit = NameEdit(*w, 3);
        QVERIFY(edit);
        TypeAtTheEnd(edit, "");
        QCOMPARE(Doorctl({"reg", "add", "HKCU\\Software\\Elsewhere", "/v", "Changed", "/d", "1", "/f"}), QString());
        QTest::keyClicks(edit, "X");
        QCOMPARE(w->LB_Settings->Count(), 6);
        QCOMPARE(StoredString(DoorNameValueName(3)), std::string("g2X"));
        QCOMPARE(StoredString(DoorIpValueName(5)), std::string("10.0.0.5"));
        QVERIFY2(log_->Messages().isEmpty(), qPrintable(log_->Messages().join("\n")));
        w->close();
    }

    // The door of the row being typed in was changed or deleted elsewhere: the keystroke is
    // stored nowhere, the operator is told, and the row shows the list as it is now.
    void aKeystrokeForADoorGoneElsewhereIsNotStored_data() {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("renamed") << QStringList{"doors", "set", "2", "--name", "Other"}
                                 << QStringList{"g0", "g1", "Other", "g3", "g4"};
        QTest::newRow("deleted") << QStringList{"doors", "delete", "2"} << QStringList{"g0", "g1", "g3", "g4"};
    }
    void aKeystrokeForADoorGoneElsewhereIsNotStored() {
        QFETCH(QStringList, change);
        QFETCH(QStringList, after);
        StoreFiveDoors();
        auto w = OpenEditor();
        QLineEdit* edit = NameEdit(*w, 2);
        TypeAtTheEnd(edit, "");
        QCOMPARE(Doorctl(change), QString());

        QTest::keyClicks(edit, "X");
        QCOMPARE(StoredNames(), after);
        QCOMPARE(log_->Messages().size(), 1);
        QVERIFY2(log_->Messages().first().contains("no longer in it: the change was not stored"),
                 qPrintable(log_->Messages().first()));
        QCOMPARE(w->LB_Settings->Count(), static_cast<int>(after.size()));
        QTest::qWait(0);  // the row that stood for the door goes
        w->LB_Settings->MakeItem(2);
        QCOMPARE(NameEdit(*w, 2)->text(), after[2]);
        w->close();
    }

    // Keystrokes arriving while another process inserts doors above the row: every keystroke
    // lands on the row's door, and no other door loses anything.
    void keystrokesWhileAnotherProcessInserts() {
        StoreFiveDoors();
        auto w = OpenEditor();
        const QPointer<QLineEdit> edit = NameEdit(*w, 3);  // the row's edit stays while it moves
        TypeAtTheEnd(edit, "");
        // Eight doorctl runs, each started as soon as the one before it is over.
        constexpr int kInsertions = 8;
        QProcess inserting;
        int started = 0;
        const auto insertNext = [&] {
            const QString n = QString::number(++started);
            StartDoorctl(inserting, DoorctlProgram(), {"doors", "insert-after", "0", "--ip", "10.9.0." + n, "--name", "N" + n});
        };
        insertNext();
        QString typed;
        // At least a few keystrokes, and on until the last insertion is over.
        for (int i = 0; i < 6 || started < kInsertions || inserting.state() != QProcess::NotRunning; ++i) {
            const QChar c = QChar('a' + i % 26);
            QTest::keyClick(edit, c.toLatin1());
            typed += c;
            QTest::qWait(5);
            QVERIFY2(edit, qPrintable(QString("the row's edit went after %1 keystrokes, %2 insertions started")
                                          .arg(i + 1)
                                          .arg(started)));
            QVERIFY(i < 20000);
            if (inserting.state() == QProcess::NotRunning && started < kInsertions) {
                QCOMPARE(FailureOf(inserting), QString());
                insertNext();
            }
        }
        QCOMPARE(FailureOf(inserting), QString());
        QTest::keyClick(edit, 'Z');  // after the last insertion
        typed += 'Z';
        QCOMPARE(StoredNames(), (QStringList{"g0", "N8", "N7", "N6", "N5", "N4", "N3", "N2", "N1", "g1", "g2",
                                             "g3" + typed, "g4"}));
        QCOMPARE(edit->text(), "g3" + typed);
        QCOMPARE(PositionOf(*w, edit), 11);
        QVERIFY2(log_->Messages().isEmpty(), qPrintable(log_->Messages().join("\n")));
        w->close();
    }

    // Without any edit, each page shows a change made elsewhere within its poll.
    void thePagesShowAChangeMadeElsewhere() {
        StoreFiveDoors();
        auto w = OpenEditor();
        QCOMPARE(Doorctl({"doors", "insert-after", "4", "--ip", "10.0.0.6", "--name", "g5"}), QString());
        QTRY_COMPARE_WITH_TIMEOUT(w->LB_Settings->Count(), 6, 10000);
        w->VisualitzaAplicacio(w.get());
        QCOMPARE(w->LB_App->Count(), 6);
        PanelButton(*w, 4)->setFocus();  // g4
        QCOMPARE(Doorctl({"doors", "delete", "0"}), QString());
        QTRY_COMPARE_WITH_TIMEOUT(w->LB_App->Count(), 5, 10000);
        QCOMPARE(PanelButton(*w, 0)->text(), QString("g1"));
        QCOMPARE(QApplication::focusWidget(), PanelButton(*w, 3));  // g4 keeps the focus
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // A press right after a door was inserted elsewhere above the pressed one opens the door the
    // button showed, not the one that took its index.
    void aPressAfterAnInsertionElsewhereOpensTheButtonsDoor() {
        DoorController controller(OwnAddress(1));
        const std::string at = OwnAddress(1).toStdString();
        StoreDoor(0, at, "First", 1, 11);
        StoreDoor(1, at, "Second", 2, 22);
        auto w = OpenWindow();
        w->show();
        QCOMPARE(w->LB_App->Count(), 2);
        QPushButton* second = PanelButton(*w, 1);
        QCOMPARE(Doorctl({"doors", "insert-after", "0", "--ip", QString::fromStdString(at), "--name", "Inserted",
                          "--relay", "0", "--time", "99"}),
                 QString());
        QTest::mouseClick(second, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
        QCOMPARE(controller.Sessions()[0].bytes, ExpectedCommand(2, 22));
        QCOMPARE(w->LB_App->Count(), 3);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // A press right after the door was deleted elsewhere opens nothing, and says why.
    void aPressOfADoorDeletedElsewhereOpensNothing() {
        DoorController controller(OwnAddress(2));
        const std::string at = OwnAddress(2).toStdString();
        StoreDoor(0, at, "First", 1, 11);
        StoreDoor(1, at, "Second", 2, 22);
        StoreDoor(2, at, "Third", 0, 33);
        auto w = OpenWindow();
        w->show();
        QPushButton* second = PanelButton(*w, 1);
        QCOMPARE(Doorctl({"doors", "delete", "1"}), QString());
        QTest::mouseClick(second, Qt::LeftButton);
        QCOMPARE(log_->Messages().size(), 1);
        QVERIFY2(log_->Messages().first().contains("no longer in it: it was not opened"),
                 qPrintable(log_->Messages().first()));
        QTest::qWait(200);  // a press would have connected by now
        QVERIFY(controller.Sessions().empty());
        QCOMPARE(w->LB_App->Count(), 2);
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(DoorListChangesTest)
#include "DoorListChanges_test.moc"
