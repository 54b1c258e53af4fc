// The door settings editor and the insertion and deletion of doors, on the real window: typing
// stores at once, rows renumber, and a row's try button opens the door the row stands for.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/TListBox.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/PageControl.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "tests/support/TempHive.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {
struct Door {
    std::string ip;
    std::string name;
    std::int32_t relay;
    std::int32_t openTime;
    bool operator==(const Door&) const = default;
};

Door StoredDoor(int n) {
    return {StoredString(DoorIpValueName(n)), StoredString(DoorNameValueName(n)),
            StoredInteger(DoorRelayValueName(n)).value_or(-999),
            StoredInteger(DoorOpenTimeValueName(n)).value_or(-999)};
}

bool NothingStoredAt(int n) {
    return !ValueStored(DoorIpValueName(n)) && !ValueStored(DoorNameValueName(n)) &&
           !ValueStored(DoorRelayValueName(n)) && !ValueStored(DoorOpenTimeValueName(n));
}


QLineEdit* IpEdit(const TFMain& w, int row) { return RowControl<QLineEdit>(w, row, TFMain::kRowEditIP); }
QPushButton* OpenButton(const TFMain& w, int row) { return RowControl<QPushButton>(w, row, TFMain::kRowBtnOpen); }
QLineEdit* NameEdit(const TFMain& w, int row) { return RowControl<QLineEdit>(w, row, TFMain::kRowEditName); }
QComboBox* RelayBox(const TFMain& w, int row) { return RowControl<QComboBox>(w, row, TFMain::kRowCBRelay); }
QLineEdit* TimeEdit(const TFMain& w, int row) { return RowControl<QLineEdit>(w, row, TFMain::kRowEditOpenTime); }
QToolButton* AddButton(const TFMain& w, int row) { return RowControl<QToolButton>(w, row, TFMain::kRowBtnAdd); }
QToolButton* DelButton(const TFMain& w, int row) { return RowControl<QToolButton>(w, row, TFMain::kRowBtnDel); }

void Click(QAbstractButton* b) {
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}
}  // namespace

class DoorEditorTest : public QObject, DoorWindowFixture {
    Q_OBJECT

    std::unique_ptr<TFMain> OpenEditor() {
        auto w = OpenWindow();
        w->VisualitzaSettings(w.get());
        return w;
    }

    void StoreThreeDoors() {
        StoreDoor(0, "10.0.0.1", "Zero", 0, 11);
        StoreDoor(1, "10.0.0.2", "One", 1, 22);
        StoreDoor(2, "10.0.0.3", "Two", 2, 33);
    }

    // Row `i` shows door `n`'s stored values and stands for index n.
    static void CheckRowShows(const TFMain& w, int i, const Door& d) {
        QCOMPARE(IpEdit(w, i)->text().toStdString(), d.ip);
        QCOMPARE(NameEdit(w, i)->text().toStdString(), d.name);
        QCOMPARE(RelayBox(w, i)->currentIndex(), d.relay);
        QCOMPARE(TimeEdit(w, i)->text().toInt(), d.openTime);
    }
    static void CheckRowIndexes(const TFMain& w) {
        for (int i = 0; i < w.LB_Settings->Count(); ++i) {
            QCOMPARE(Tag(w.LB_Settings->ItemByIndex(i)), i);
        }
    }

private slots:
    void init() {
        BeginTest();
    }
    void cleanup() {
        EndTest();
    }

    void emptyListShowsRowZeroAndStoresItsDefaults() {
        auto w = OpenEditor();
        QCOMPARE(w->TC->ActiveTab(), w->TI_settings);
        QCOMPARE(w->LB_Settings->Count(), 1);
        QCOMPARE(IpEdit(*w, 0)->text(), QString());
        QCOMPARE(OpenButton(*w, 0)->text(), QString("---"));
        QVERIFY(!OpenButton(*w, 0)->isEnabled());
        QCOMPARE(NameEdit(*w, 0)->text(), QString());
        QCOMPARE(RelayBox(*w, 0)->currentIndex(), 0);
        QCOMPARE(TimeEdit(*w, 0)->text(), QString("10"));
        QCOMPARE(StoredInteger(DoorRelayValueName(0)), std::optional<std::int32_t>(0));
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(0)), std::optional<std::int32_t>(10));
        QVERIFY(!ValueStored(DoorIpValueName(0)));  // building writes no IP or name
        QVERIFY(!ValueStored(DoorNameValueName(0)));
        QCOMPARE(w->L_aplicacio_header->text(), QString("ORMEL DOOR OPENER CONFIGURATION"));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    void rowsFollowTheStoredDoorsAndStoreRelayAndTime() {
        StoreDoor(0, "10.0.0.1", "Zero", 2, 7);
        StoreDoor(1, "10.0.0.2", "", std::nullopt, std::nullopt);
        StoreDoor(2, "", "gap", 1, 1);
        StoreDoor(3, "10.0.0.4", "hidden", 1, 1);
        auto w = OpenEditor();
        QCOMPARE(w->LB_Settings->Count(), 2);
        CheckRowShows(*w, 0, {"10.0.0.1", "Zero", 2, 7});
        CheckRowShows(*w, 1, {"10.0.0.2", "", 0, 10});
        QCOMPARE(OpenButton(*w, 0)->text(), QString("Zero"));
        QVERIFY(OpenButton(*w, 0)->isEnabled());
        QCOMPARE(StoredDoor(1), (Door{"10.0.0.2", "", 0, 10}));
        QCOMPARE(w->LB_Settings->ItemByIndex(0)->height(), 35);
        QCOMPARE(IpEdit(*w, 0)->width(), 100);
        QCOMPARE(TimeEdit(*w, 0)->width(), 50);
        QCOMPARE(RelayBox(*w, 0)->width(), 40);
        w->close();
    }

    // The open-time filter applies to stored values too; a relay outside 0-2 selects nothing
    // and stores nothing.
    void storedValuesOutOfShapeAreShownSafely_data() {
        QTest::addColumn<int>("storedRelay");
        QTest::addColumn<int>("storedTime");
        QTest::addColumn<int>("shownRelay");
        QTest::addColumn<QString>("shownTime");
        QTest::addColumn<int>("relayAfter");
        QTest::addColumn<int>("timeAfter");
        QTest::newRow("negative time") << 1 << -10 << 1 << "10" << 1 << 10;
        QTest::newRow("relay 3") << 3 << 10 << -1 << "10" << 3 << 10;
        QTest::newRow("relay -1") << -1 << 10 << -1 << "10" << -1 << 10;
    }
    void storedValuesOutOfShapeAreShownSafely() {
        QFETCH(int, storedRelay);
        QFETCH(int, storedTime);
        QFETCH(int, shownRelay);
        QFETCH(QString, shownTime);
        QFETCH(int, relayAfter);
        QFETCH(int, timeAfter);
        StoreDoor(0, "10.0.0.1", "Door", storedRelay, storedTime);
        auto w = OpenEditor();
        QCOMPARE(RelayBox(*w, 0)->currentIndex(), shownRelay);
        QCOMPARE(TimeEdit(*w, 0)->text(), shownTime);
        QCOMPARE(StoredInteger(DoorRelayValueName(0)), std::optional<std::int32_t>(relayAfter));
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(0)), std::optional<std::int32_t>(timeAfter));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    void typingStoresEveryKeystroke() {
        StoreDoor(0, "", "", 0, 10);
        auto w = OpenEditor();
        const char* ip = "10.1.2.3";
        for (const char* c = ip; *c; ++c) {
            QTest::keyClick(IpEdit(*w, 0), *c);
            QCOMPARE(StoredString(DoorIpValueName(0)), std::string(ip, c + 1));
        }
        // The IP is stored as typed, without checks.
        QTest::keyClicks(IpEdit(*w, 0), " x");
        QCOMPARE(StoredString(DoorIpValueName(0)), std::string("10.1.2.3 x"));

        QTest::keyClicks(NameEdit(*w, 0), "Ga");
        QCOMPARE(StoredString(DoorNameValueName(0)), std::string("Ga"));
        QCOMPARE(OpenButton(*w, 0)->text(), QString("Ga"));
        QVERIFY(OpenButton(*w, 0)->isEnabled());

        RelayBox(*w, 0)->setCurrentIndex(2);
        QCOMPARE(StoredInteger(DoorRelayValueName(0)), std::optional<std::int32_t>(2));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    void openTimeTakesDigitsOnlyAndStoresEachStep() {
        StoreDoor(0, "10.0.0.1", "Door", 0, 5);
        auto w = OpenEditor();
        QLineEdit* time = TimeEdit(*w, 0);
        time->selectAll();
        QTest::keyClick(time, Qt::Key_Backspace);
        // An empty open time is no integer: the default error report shows it, and the stored
        // time keeps its last valid value.
        QCOMPARE(log_->Messages().size(), 1);
        QVERIFY2(log_->Messages().first().contains("is not a valid integer value"),
                 qPrintable(log_->Messages().first()));
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(0)), std::optional<std::int32_t>(5));

        QTest::keyClick(time, '1');
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(0)), std::optional<std::int32_t>(1));
        QTest::keyClick(time, '2');
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(0)), std::optional<std::int32_t>(12));
        QTest::keyClicks(time, "a-b ");
        QCOMPARE(time->text(), QString("12"));
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(0)), std::optional<std::int32_t>(12));
        // A paste keeps its digits.
        time->clear();
        log_->Clear();
        time->insert("3x4");
        QCOMPARE(time->text(), QString("34"));
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(0)), std::optional<std::int32_t>(34));
        // More than the 32-bit range can't be stored either.
        log_->Clear();
        QTest::keyClicks(time, "99999999999");
        QVERIFY(!log_->Messages().isEmpty());
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(0)), std::optional<std::int32_t>(349999999));
        w->close();
    }

    // A key outside the filter is dropped whole: typed over a selection it deletes nothing.
    void aRefusedKeyLeavesTheOpenTimeAsItWas_data() {
        QTest::addColumn<int>("selectFrom");
        QTest::addColumn<int>("selectLength");
        QTest::newRow("over the whole text") << 0 << 2;
        QTest::newRow("over one digit") << 1 << 1;
        QTest::newRow("no selection") << 2 << 0;
    }
    void aRefusedKeyLeavesTheOpenTimeAsItWas() {
        QFETCH(int, selectFrom);
        QFETCH(int, selectLength);
        StoreDoor(0, "10.0.0.1", "Door", 0, 12);
        auto w = OpenEditor();
        QLineEdit* time = TimeEdit(*w, 0);
        for (char key : {'a', '-', ' '}) {
            time->setSelection(selectFrom, selectLength);
            QTest::keyClick(time, key);
            QCOMPARE(time->text(), QString("12"));
        }
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(0)), std::optional<std::int32_t>(12));
        QVERIFY(log_->Messages().isEmpty());
        // Digits and editing keys still work.
        time->setSelection(0, 2);
        QTest::keyClick(time, '7');
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(0)), std::optional<std::int32_t>(7));
        QTest::keyClick(time, '5');
        QTest::keyClick(time, Qt::Key_Backspace);
        QCOMPARE(time->text(), QString("7"));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // The try-button shows an "&" of the name as written, when built and while the name is typed;
    // the name itself is stored as typed.
    void anAmpersandInANameIsShownAsWritten() {
        StoreDoor(0, "10.0.0.1", "R&D", 0, 10);
        auto w = OpenEditor();
        QCOMPARE(OpenButton(*w, 0)->text(), QString("R&&D"));
        QTest::keyClicks(NameEdit(*w, 0), "&x");
        QCOMPARE(OpenButton(*w, 0)->text(), QString("R&&D&&x"));
        QCOMPARE(StoredString(DoorNameValueName(0)), std::string("R&D&x"));
        w->close();
    }

    void clearingTheNameDisablesTheButtonUntilRebuilt() {
        StoreDoor(0, "10.0.0.1", "AB", 0, 10);
        auto w = OpenEditor();
        NameEdit(*w, 0)->clear();
        QCOMPARE(StoredString(DoorNameValueName(0)), std::string());
        QVERIFY(ValueStored(DoorNameValueName(0)));
        QVERIFY(!OpenButton(*w, 0)->isEnabled());
        QCOMPARE(OpenButton(*w, 0)->text(), QString());
        w->VisualitzaSettings(w.get());
        QCOMPARE(OpenButton(*w, 0)->text(), QString("---"));
        w->close();
    }

    void clearingAnIpEndsTheRowsAtItButRowZeroStays_data() {
        QTest::addColumn<int>("cleared");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("row 1") << 1 << 1;
        QTest::newRow("row 2") << 2 << 2;
        QTest::newRow("row 0 always stays, and so do the rows after it") << 0 << 3;
    }
    void clearingAnIpEndsTheRowsAtItButRowZeroStays() {
        QFETCH(int, cleared);
        QFETCH(int, rowsAfter);
        StoreThreeDoors();
        auto w = OpenEditor();
        QCOMPARE(w->LB_Settings->Count(), 3);
        IpEdit(*w, cleared)->clear();
        QCOMPARE(StoredString(DoorIpValueName(cleared)), std::string());
        w->VisualitzaSettings(w.get());
        QCOMPARE(w->LB_Settings->Count(), rowsAfter);
        w->close();
    }

    void insertingAfterARowMovesTheDoorsBelowIt() {
        StoreDoor(0, "10.0.0.1", "Zero", 0, 11);
        StoreDoor(1, "10.0.0.2", "One", 2, 22);
        auto w = OpenEditor();
        Click(AddButton(*w, 0));
        QVERIFY(log_->Messages().isEmpty());
        QCOMPARE(w->LB_Settings->Count(), 3);
        QCOMPARE(StoredDoor(0), (Door{"10.0.0.1", "Zero", 0, 11}));
        QCOMPARE(StoredDoor(1), (Door{"", "", 2, 22}));  // relay and time of the door that moved
        QCOMPARE(StoredDoor(2), (Door{"10.0.0.2", "One", 2, 22}));
        CheckRowShows(*w, 1, {"", "", 2, 22});
        CheckRowShows(*w, 2, {"10.0.0.2", "One", 2, 22});
        CheckRowIndexes(*w);
        QCOMPARE(w->LB_Settings->ItemIndex(), 1);

        // Edits in a moved row write to its new index.
        QTest::keyClicks(NameEdit(*w, 2), "!");
        QCOMPARE(StoredString(DoorNameValueName(2)), std::string("One!"));
        QCOMPARE(StoredString(DoorNameValueName(1)), std::string());
        w->close();
    }

    void pressOnARowOutsideItsControlsSelectsIt() {
        StoreDoor(0, "10.0.0.1", "Zero", 0, 11);
        StoreDoor(1, "10.0.0.2", "One", 2, 22);
        auto w = OpenEditor();
        QCOMPARE(w->LB_Settings->ItemIndex(), -1);
        TListBoxItem* row = w->LB_Settings->ItemByIndex(1);
        const QPoint margin(1, row->height() / 2);  // the spacing before the IP edit
        QVERIFY(row->childAt(margin) == nullptr);
        QTest::mousePress(row, Qt::LeftButton, {}, margin);
        QCOMPARE(w->LB_Settings->ItemIndex(), 1);
        QTest::mousePress(IpEdit(*w, 0), Qt::LeftButton);  // a control keeps its press
        QCOMPARE(w->LB_Settings->ItemIndex(), 1);
        w->close();
    }

    void insertingAfterTheLastRowMovesNothing() {
        StoreDoor(0, "10.0.0.1", "Zero", 1, 11);
        StoreDoor(1, "10.0.0.2", "One", 2, 22);
        auto w = OpenEditor();
        Click(AddButton(*w, 1));
        QCOMPARE(w->LB_Settings->Count(), 3);
        QCOMPARE(StoredDoor(0), (Door{"10.0.0.1", "Zero", 1, 11}));
        QCOMPARE(StoredDoor(1), (Door{"10.0.0.2", "One", 2, 22}));
        QCOMPARE(StoredDoor(2), (Door{"", "", 0, 10}));
        CheckRowShows(*w, 2, {"", "", 0, 10});
        QVERIFY(!OpenButton(*w, 2)->isEnabled());

        // While the new door has no IP, the panel and a rebuilt editor end their lists there.
        w->VisualitzaAplicacio(w.get());
        QCOMPARE(w->LB_App->Count(), 2);
        w->VisualitzaSettings(w.get());
        QCOMPARE(w->LB_Settings->Count(), 2);
        w->close();
    }

    void deletingARowMovesTheDoorsBelowItUp_data() {
        QTest::addColumn<int>("deleted");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 1;
        QTest::newRow("last") << 2;
    }
    void deletingARowMovesTheDoorsBelowItUp() {
        QFETCH(int, deleted);
        StoreThreeDoors();
        const std::vector<Door> doors = {StoredDoor(0), StoredDoor(1), StoredDoor(2)};
        auto w = OpenEditor();
        Click(DelButton(*w, deleted));
        QVERIFY(log_->Messages().isEmpty());
        QCOMPARE(w->LB_Settings->Count(), 2);
        std::vector<Door> expected = doors;
        expected.erase(expected.begin() + deleted);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(StoredDoor(i), expected[static_cast<std::size_t>(i)]);
            CheckRowShows(*w, i, expected[static_cast<std::size_t>(i)]);
        }
        QVERIFY(NothingStoredAt(2));
        CheckRowIndexes(*w);
        QTest::qWait(0);  // the removed row is freed later, after its own click
        // Edits in a moved row write to its new index.
        QTest::keyClicks(NameEdit(*w, 1), "!");
        QCOMPARE(StoredString(DoorNameValueName(1)), expected[1].name + "!");
        QVERIFY(NothingStoredAt(2));
        w->close();
    }

    void deletingTheOnlyRowDoesNothing() {
        StoreDoor(0, "10.0.0.1", "Only", 1, 15);
        auto w = OpenEditor();
        const FolderSnapshot before = SnapshotFolder();
        Click(DelButton(*w, 0));
        QCOMPARE(w->LB_Settings->Count(), 1);
        QVERIFY(SnapshotFolder() == before);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // After a renumbering, each row's try button opens the door its row now stands for.
    void tryButtonsOpenTheRightDoorAfterInsertionAndDeletion() {
        DoorController zero(OwnAddress(1));
        DoorController one(OwnAddress(2));
        DoorController two(OwnAddress(3));
        StoreDoor(0, OwnLoopbackAddress(1), "Zero", 0, 11);
        StoreDoor(1, OwnLoopbackAddress(2), "One", 1, 22);
        StoreDoor(2, OwnLoopbackAddress(3), "Two", 2, 33);
        auto w = OpenEditor();

        Click(AddButton(*w, 0));  // the doors One and Two move to rows 2 and 3
        Click(OpenButton(*w, 3));
        QTRY_VERIFY_WITH_TIMEOUT(two.OneSessionEnded(), 5000);
        QCOMPARE(two.Sessions()[0].bytes, ExpectedCommand(2, 33));

        Click(DelButton(*w, 1));  // the new door goes again; One and Two move back up
        QTest::qWait(0);
        Click(OpenButton(*w, 1));
        QTRY_VERIFY_WITH_TIMEOUT(one.OneSessionEnded(), 5000);
        QCOMPARE(one.Sessions()[0].bytes, ExpectedCommand(1, 22));

        Click(DelButton(*w, 0));  // Zero goes; One and Two move up again
        QTest::qWait(0);
        Click(OpenButton(*w, 1));
        QTRY_VERIFY_WITH_TIMEOUT(two.Sessions().size() == 2 && two.Sessions()[1].ended, 5000);
        QCOMPARE(two.Sessions()[1].bytes, ExpectedCommand(2, 33));
        QVERIFY(zero.Sessions().empty());
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // A failure inside the editor's handlers is reported with the handler's prefix; the program
    // carries on.
    void failuresAreReportedWithTheHandlersPrefix_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("insert") << "insert" << "NewOmrelDoor: Invalid data type for 'App_Ormel_RELAY_1'";
        QTest::newRow("delete") << "delete" << "DelOmrelDoor: Invalid data type for 'App_Ormel_RELAY_1'";
        QTest::newRow("build")
            << "build" << "Error on configuration parameters: Invalid data type for 'App_Ormel_IP_1'";
        // %1: the hive file, below a plain file.
        QTest::newRow("store") << "store"
                               << "Error on configuration parameters: Error opening "
                                  "\\SYSTEM\\CurrentControlSet\\Services\\BS2_OrmelDoorOpener: can't create the settings hive "
                                  "%1: Not a directory";
    }
    void failuresAreReportedWithTheHandlersPrefix() {
        QFETCH(QString, action);
        QFETCH(QString, message);
#ifdef _WIN32
        if (action == "store") QSKIP("The settings are the registry on Windows: there is no hive file to make unusable");
#endif
        StoreDoor(0, "10.0.0.1", "Zero", 0, 11);
        StoreDoor(1, "10.0.0.2", "One", 0, 22);
        auto w = OpenEditor();
        if (action == "build") {
            TAPIRegistry::SetInteger(registry_folder, DoorIpValueName(1), 5);
            w->VisualitzaSettings(w.get());
            QCOMPARE(w->LB_Settings->Count(), 1);  // the rows made before the failure stay
        } else if (action == "store") {
            const std::filesystem::path blocker = hive_->Dir() / "blocker";
            std::ofstream(blocker) << "x";
            const std::filesystem::path file = blocker / "hkcu.db";
            message = message.arg(QString::fromStdString(file.string()));
            qputenv("BS2_REGISTRY", QByteArray::fromStdString(file.string()));
            w->VisualitzaSettings(w.get());
            qputenv("BS2_REGISTRY", QByteArray::fromStdString(hive_->File().string()));
        } else {
            // Door 1's relay became a text: moving the door can't read it as an integer.
            TAPIRegistry::SetString(registry_folder, DoorRelayValueName(1), "x");
            Click(action == "insert" ? AddButton(*w, 0) : DelButton(*w, 0));
        }
        QCOMPARE(log_->Messages(), QStringList{message});
        QVERIFY(w->isVisible());
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(DoorEditorTest)
#include "DoorEditor_test.moc"
