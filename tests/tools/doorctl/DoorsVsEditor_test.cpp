// "doorctl doors" stores what the door editor stores for the same edit: each case makes the edit
// once in the real editor and once with doorctl, on two hives seeded alike, and compares every
// value of the settings folder.

#include "widgets/TListBox.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "tests/support/TempHive.h"
#include "door_opener/core/DoorList.h"
#include "tools/doorctl/Doorctl.h"
#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "door_opener/core/DoorList.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <optional>
#include <sstream>

namespace {

// Three doors; those of `asking` ask before opening.
void SeedThreeDoors(const std::vector<int>& asking = {}) {
    StoreDoor(0, "10.0.0.1", "Zero", 0, 11);
    StoreDoor(1, "10.0.0.2", "One", 1, 22);
    StoreDoor(2, "10.0.0.3", "Two", 2, 33);
    for (int n : asking) TAPIRegistry::SetBool(registry_folder, DoorConfirmValueName(n), true);
}

// Selecting everything first makes the typed text replace the old one. It goes in as key events,
// the way a user's typing reaches the editor.
void Retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Only the status is returned; the output is dropped, because these tests compare what was stored.
int Doorctl(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    DoorctlIo io{in, out, err, false};
    return RunDoorctl(args, io);
}

}  // namespace

class DoorsVsEditorTest : public QObject, DoorWindowFixture {
    Q_OBJECT

    // The folder after `edit` in the editor, and after `args` with doorctl, from the same seed.
    void Compare(const std::function<void(TFMain&)>& edit, const std::vector<std::string>& args,
                 const std::vector<int>& asking = {}) {
        hive_.reset();  // one hive at a time, as below
        hive_ = std::make_unique<TempHive>();
        SeedThreeDoors(asking);
        {
            auto w = OpenWindow();
            w->VisualitzaSettings(w.get());
            edit(*w);
            w->close();
        }
        QVERIFY(log_->Messages().isEmpty());
        const FolderSnapshot byEditor = SnapshotFolder();

        // The first hive ends before the second starts: the other way round, the first would put
        // back what BS2_REGISTRY was before it (nothing: the user's own hive) under the second.
        hive_.reset();
        hive_ = std::make_unique<TempHive>();
        QVERIFY(qEnvironmentVariableIsSet("BS2_REGISTRY"));
        SeedThreeDoors(asking);
        QCOMPARE(Doorctl(args), 0);
        const FolderSnapshot byDoorctl = SnapshotFolder();
        // The window also stores its geometry; only the door list is compared.
        FolderSnapshot doorsByEditor;
        for (const auto& [name, value] : byEditor)
            if (name.rfind("app_ormel_", 0) == 0) doorsByEditor[name] = value;
        QCOMPARE(byDoorctl, doorsByEditor);
    }

private slots:
    // Qt Test calls init before and cleanup after each of the slots below.
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void setChangesTheRowsValues() {
        Compare(
            [](TFMain& w) {
                Retype(RowControl<QLineEdit>(w, 2, TFMain::kRowEditName), "Yard");
                // The position in the combo box equals the relay number, so index 1 matches
                // "--relay 1".
                RowControl<QComboBox>(w, 2, TFMain::kRowCBRelay)->setCurrentIndex(1);
                Retype(RowControl<QLineEdit>(w, 2, TFMain::kRowEditOpenTime), "30");
                Retype(RowControl<QLineEdit>(w, 2, TFMain::kRowEditIP), "10.0.0.30");
            },
            {"doors", "set", "2", "--name", "Yard", "--relay", "1", "--time", "30", "--ip", "10.0.0.30"});
    }

    void insertAfterMovesTheDoorsBelow() {
        Compare(
            [](TFMain& w) {
                // The click on row 0 makes a new row 1, which the next lines fill in. Relay and
                // time are left alone on both sides, so the defaults have to agree too.
                QTest::mouseClick(RowControl<QToolButton>(w, 0, TFMain::kRowBtnAdd), Qt::LeftButton);
                QTest::keyClicks(RowControl<QLineEdit>(w, 1, TFMain::kRowEditIP), "10.0.0.9");
                QTest::keyClicks(RowControl<QLineEdit>(w, 1, TFMain::kRowEditName), "New");
            },
            {"doors", "insert-after", "0", "--ip", "10.0.0.9", "--name", "New"});
    }

    void insertAfterTheLastDoor() {
        Compare(
            [](TFMain& w) {
                // No door has to move here, and neither side gives a name, relay or time.
                QTest::mouseClick(RowControl<QToolButton>(w, 2, TFMain::kRowBtnAdd), Qt::LeftButton);
                QTest::keyClicks(RowControl<QLineEdit>(w, 3, TFMain::kRowEditIP), "10.0.0.4");
            },
            {"doors", "insert-after", "2", "--ip", "10.0.0.4"});
    }

    // The IP texts the editor's IP edit takes (typed or pasted, both entries through its
    // validator) are exactly those doorctl stores; the empty text aside, which doorctl refuses for
    // ending the list.
    void theEditorAndDoorctlTakeTheSameIpTexts_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("taken");
        QTest::newRow("an address") << "10.0.0.30" << true;
        QTest::newRow("a host name") << "gate-7.site.invalid" << true;
        QTest::newRow("letters and spaces") << "  door one  " << true;
        QTest::newRow("accents and a pair") << QString::fromUtf8("porte d'entrée \xF0\x9F\x9A\xAA") << true;
        QTest::newRow("32767 characters") << QString(32767, 'a') << true;
        QTest::newRow("32768 characters") << QString(32768, 'a') << false;
        QTest::newRow("a line end") << "10.0.0.30\n" << false;
        QTest::newRow("a tab") << "10.0.0.30\tx" << false;
        QTest::newRow("a NUL") << QString("10.0") + QChar(0) + "x" << false;
        QTest::newRow("DEL") << "10.0.0.30\x7f" << false;
        QTest::newRow("a C1 control") << QString("10.0.0.30") + QChar(0x85) << false;
        QTest::newRow("a line separator") << QString("10.0.0.30") + QChar(0x2028) << false;
    }
    void theEditorAndDoorctlTakeTheSameIpTexts() {
        QFETCH(QString, ip);
        QFETCH(bool, taken);
        SeedThreeDoors();
        {
            auto w = OpenWindow();
            w->VisualitzaSettings(w.get());
            auto* edit = RowControl<QLineEdit>(*w, 1, TFMain::kRowEditIP);
            edit->selectAll();
            edit->insert(ip);  // as a paste enters it
            QCOMPARE(edit->text() == ip, taken);
            QCOMPARE(StoredString(DoorIpValueName(1)) == ip.toStdString(), taken);
            w->close();
        }
        QCOMPARE(Doorctl({"doors", "set", "0", "--ip", ip.toStdString()}) == 0, taken);
        QCOMPARE(StoredString(DoorIpValueName(0)) == ip.toStdString(), taken);
    }

    void deleteMovesTheDoorsBelowUp() {
        // Two doors remain, and what was stored at index 2 must be treated alike by both sides.
        Compare([](TFMain& w) { QTest::mouseClick(RowControl<QToolButton>(w, 1, TFMain::kRowBtnDel), Qt::LeftButton); },
                {"doors", "delete", "1"});
    }

    // Asking before opening: set and cleared alike, and carried with its door through an
    // insertion and a deletion before it.
    void askingFirstIsSetAndClearedAlike() {
        Compare([](TFMain& w) { QCOMPARE(ToggleAskBeforeOpening(w, 2), std::optional(false)); },
                {"doors", "set", "2", "--confirm", "yes"});
        Compare([](TFMain& w) { QCOMPARE(ToggleAskBeforeOpening(w, 1), std::optional(true)); },
                {"doors", "set", "1", "--confirm", "no"}, {1});
    }

    void askingFirstMovesWithItsDoor() {
        Compare(
            [](TFMain& w) {
                QTest::mouseClick(RowControl<QToolButton>(w, 0, TFMain::kRowBtnAdd), Qt::LeftButton);
                QTest::keyClicks(RowControl<QLineEdit>(w, 1, TFMain::kRowEditIP), "10.0.0.9");
            },
            {"doors", "insert-after", "0", "--ip", "10.0.0.9"}, {1, 2});
        Compare([](TFMain& w) { QTest::mouseClick(RowControl<QToolButton>(w, 0, TFMain::kRowBtnDel), Qt::LeftButton); },
                {"doors", "delete", "0"}, {0, 2});
        Compare([](TFMain& w) { QTest::mouseClick(RowControl<QToolButton>(w, 2, TFMain::kRowBtnDel), Qt::LeftButton); },
                {"doors", "delete", "2"}, {2});
    }
};

ORMEL_DOOR_TEST_MAIN(DoorsVsEditorTest)
#include "DoorsVsEditor_test.moc"
