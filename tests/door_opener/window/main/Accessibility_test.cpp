// What a screen reader reads of the window, through Qt's accessibility interface (the one its
// platform bridge serves): every control the operator can use has a name, the door buttons their
// doors' whole names, the editor's fields names that say which door they belong to, following
// edits and renumbering; the editor's fields carry tool tips with their units, and Escape leads
// back from the settings page.

#include "widgets/TListBox.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/PageControl.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {
// The roles of what the operator acts on: each of them must be named.
bool IsControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

// Every visible control below `node` without a name, as "role at object name".
QStringList Unnamed(QAccessibleInterface* node) {
    QStringList unnamed;
    if (!node || node->state().invisible) return unnamed;
    if (IsControl(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << QString("%1 %2").arg(node->role()).arg(node->object() ? node->object()->objectName() : "?");
    for (int i = 0; i < node->childCount(); ++i) unnamed << Unnamed(node->child(i));
    return unnamed;
}

QString NameOf(QObject* control) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    return a ? a->text(QAccessible::Name) : QString("(no interface)");
}

}  // namespace

class AccessibilityTest : public QObject, DoorWindowFixture {
    Q_OBJECT

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void everyControlOfEveryPageHasAName_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("door panel") << "panel";
        QTest::newRow("settings page") << "settings";
        QTest::newRow("configuration page") << "config";
    }
    void everyControlOfEveryPageHasAName() {
        QFETCH(QString, page);
        StoreDoor(0, "127.0.0.1", "Main entrance", 0, 10);
        StoreDoor(1, "127.0.0.2", "", 1, 20);
        auto w = OpenWindow();
        if (page == "settings") w->VisualitzaSettings(w.get());
        if (page == "config") w->imgConfigClick(w.get());
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QStringList unnamed = Unnamed(QAccessible::queryAccessibleInterface(w.get()));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
        w->close();
    }

    // The door buttons read the door's whole name, also where the button shows it cut; a door
    // without a name reads "No door", not "---".
    void doorButtonsReadTheirDoorsWholeName() {
        const std::string longName = "Main entrance of the north building, by the loading bay";
        StoreDoor(0, "127.0.0.1", longName, 0, 10);
        StoreDoor(1, "127.0.0.2", "", 0, 10);
        auto w = OpenWindow();
        w->resize(300, 400);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* named = w->LB_App->ItemByIndex(0)->findChild<TDoorButton*>();
        auto* unnamed = w->LB_App->ItemByIndex(1)->findChild<TDoorButton*>();
        QTRY_VERIFY(named->text().endsWith(TDoorButton::kEllipsis));
        QCOMPARE(NameOf(named), QString::fromStdString(longName));
        QCOMPARE(unnamed->text(), QString("---"));
        QCOMPARE(NameOf(unnamed), QString("No door"));

        w->VisualitzaSettings(w.get());
        QCOMPARE(NameOf(RowControl(*w, 0, TFMain::kRowBtnOpen)), QString::fromStdString(longName));
        QCOMPARE(NameOf(RowControl(*w, 1, TFMain::kRowBtnOpen)), QString("No door"));
        QCOMPARE(NameOf(w->imgConfig), QString("Settings"));
        w->close();
    }

    // Each field of an editor row says whose it is, and keeps saying it as the name is typed,
    // cleared, and the rows are renumbered.
    void editorFieldsSayWhichDoorTheyBelongTo() {
        StoreDoor(0, "127.0.0.1", "Gate", 0, 10);
        StoreDoor(1, "127.0.0.2", "", 1, 20);
        auto w = OpenWindow();
        w->VisualitzaSettings(w.get());
        auto names = [&](int row) {
            QStringList all;
            for (const char* control : {TFMain::kRowEditIP, TFMain::kRowBtnOpen, TFMain::kRowEditName, TFMain::kRowCBRelay,
                                        TFMain::kRowEditOpenTime, TFMain::kRowBtnAdd, TFMain::kRowBtnDel})
                all << NameOf(RowControl(*w, row, control));
            return all;
        };
        QCOMPARE(names(0), (QStringList{"IP address of Gate", "Gate", "Name of door 0", "Relay of Gate",
                                        "Opening time of Gate, in tenths of a second", "Insert a door after Gate",
                                        "Delete door Gate"}));
        QCOMPARE(names(1), (QStringList{"IP address of door 1", "No door", "Name of door 1", "Relay of door 1",
                                        "Opening time of door 1, in tenths of a second", "Insert a door after door 1",
                                        "Delete door door 1"}));

        auto* name1 = qobject_cast<QLineEdit*>(RowControl(*w, 1, TFMain::kRowEditName));
        QTest::keyClicks(name1, "Yard");
        QCOMPARE(names(1).first(), QString("IP address of Yard"));
        QCOMPARE(names(1)[1], QString("Yard"));
        QCOMPARE(names(1).last(), QString("Delete door Yard"));

        // A door inserted before: the rows below are renumbered, their fields say so.
        QTest::mouseClick(qobject_cast<QToolButton*>(RowControl(*w, 0, TFMain::kRowBtnAdd)), Qt::LeftButton);
        QCOMPARE(NameOf(RowControl(*w, 1, TFMain::kRowEditName)), QString("Name of door 1"));
        QCOMPARE(NameOf(RowControl(*w, 1, TFMain::kRowBtnOpen)), QString("No door"));
        QCOMPARE(NameOf(RowControl(*w, 2, TFMain::kRowEditName)), QString("Name of door 2"));
        QCOMPARE(NameOf(RowControl(*w, 2, TFMain::kRowBtnDel)), QString("Delete door Yard"));

        name1 = qobject_cast<QLineEdit*>(RowControl(*w, 2, TFMain::kRowEditName));
        name1->selectAll();
        QTest::keyClick(name1, Qt::Key_Delete);
        QCOMPARE(NameOf(RowControl(*w, 2, TFMain::kRowBtnOpen)), QString("No door"));
        QCOMPARE(NameOf(RowControl(*w, 2, TFMain::kRowCBRelay)), QString("Relay of door 2"));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // Escape on the settings page goes back to the door panel, as ">> App. >>" does, wherever the
    // focus is on the page; what was typed stays stored.
    void escapeOnTheSettingsPageLeadsBackToThePanel_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("name edit") << TFMain::kRowEditName;
        QTest::newRow("relay") << TFMain::kRowCBRelay;
        QTest::newRow("the way back") << "Btn_AccesViewer";
    }
    void escapeOnTheSettingsPageLeadsBackToThePanel() {
        QFETCH(QString, focus);
        StoreDoor(0, "127.0.0.1", "Gate", 0, 10);
        auto w = OpenWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->VisualitzaSettings(w.get());
        QWidget* target = focus == "Btn_AccesViewer" ? static_cast<QWidget*>(w->Btn_AccesViewer)
                                                     : RowControl(*w, 0, focus.toLatin1().constData());
        target->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(target)) QTest::keyClicks(edit, "s");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(w->TC->ActiveTab(), w->TI_Aplicacio);
        if (focus == TFMain::kRowEditName) QCOMPARE(StoredString("App_Ormel_NAME_0"), std::string("Gates"));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    void editorFieldsCarryTheirUnits() {
        StoreDoor(0, "127.0.0.1", "Gate", 0, 10);
        auto w = OpenWindow();
        w->VisualitzaSettings(w.get());
        QCOMPARE(RowControl(*w, 0, TFMain::kRowEditOpenTime)->toolTip(), QString("Opening time in tenths of a second: 10 = 1 s"));
        QCOMPARE(RowControl(*w, 0, TFMain::kRowCBRelay)->toolTip(), QString("Relay 0, 1 or 2"));
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(AccessibilityTest)
#include "Accessibility_test.moc"
