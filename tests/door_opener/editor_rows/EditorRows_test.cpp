// The editor on a long door list makes a row's controls only when the row comes into view. What
// a user sees and what is stored must be as if every row were built: every door's relay and time
// stored at open, the rows far down showing their doors (renumbered ones too), and Tab walking the
// rows in order whatever order they were made in.

#include "app/Parameters.h"
#include "config_frame/ControlTags.h"
#include "config_frame/TListBox.h"
#include "door_opener/DoorList.h"
#include "door_opener/DoorRowList.h"
#include "door_opener/TFMain.h"
#include "tests/door_opener/support/DoorTestSupport.h"
#include "tests/door_opener/support/TestMain.h"
#include "platform/registry/Registry.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

constexpr int kDoors = 300;

QLineEdit* IpEdit(const TFMain& w, int row) {
    TListBoxItem* item = w.LB_Settings->ItemByIndex(row);
    return item ? item->findChild<QLineEdit*>(TFMain::kRowEditIP) : nullptr;
}

std::string Ip(int n) { return "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1); }

// An imported list: IP and name only, no relay and no opening time.
void StoreImportedList() {
    RegistryTransaction tx;
    for (int n = 0; n < kDoors; ++n) StoreDoor(n, Ip(n), "Door " + std::to_string(n), std::nullopt, std::nullopt);
    tx.Commit();
}

// The next widget Tab stops at after `w` in the focus chain (a shown one).
QWidget* NextTabStop(QWidget* w) {
    for (QWidget* next = w->nextInFocusChain(); next && next != w; next = next->nextInFocusChain())
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(w->window())) return next;
    return nullptr;
}

void ScrollTo(TFMain& w, int value) {
    w.LB_Settings->verticalScrollBar()->setValue(value);
    QCoreApplication::processEvents();
}

}  // namespace

class EditorRowsTest : public QObject, DoorWindowFixture {
    Q_OBJECT

    std::unique_ptr<TFMain> OpenEditor() {
        auto w = OpenWindow();
        w->VisualitzaSettings(w.get());
        QCoreApplication::processEvents();
        return w;
    }

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void onlyRowsNearTheViewAreMadeButEveryDoorIsStored() {
        StoreImportedList();
        auto w = OpenEditor();
        QCOMPARE(w->LB_Settings->Count(), kDoors);
        QVERIFY(IpEdit(*w, 0) != nullptr);
        QVERIFY(w->LB_Settings->ItemByIndex(kDoors - 1) == nullptr);  // far below: no widget at all
        QVERIFY(w->LB_Settings->MadeCount() < 30);
        for (int n = 0; n < kDoors; ++n) {
            QCOMPARE(StoredInteger(DoorRelayValueName(n)), std::optional<std::int32_t>(0));
            QCOMPARE(StoredInteger(DoorOpenTimeValueName(n)), std::optional<std::int32_t>(10));
            QCOMPARE(w->LB_Settings->TagAt(n), n);
        }
        // A screenful at a time down to the end: every row shows its door as it comes into view,
        // and the rows left behind are freed.
        const int page = w->LB_Settings->viewport()->height();
        for (int value = 0;; value += page) {
            ScrollTo(*w, value);
            for (int n = value / TFMain::kDoorRowHeight; n < std::min(kDoors, (value + page) / TFMain::kDoorRowHeight); ++n) {
                QVERIFY(IpEdit(*w, n) != nullptr);
                QCOMPARE(Tag(w->LB_Settings->ItemByIndex(n)), n);
                QCOMPARE(IpEdit(*w, n)->text().toStdString(), Ip(n));
            }
            QVERIFY(w->LB_Settings->MadeCount() < 80);
            if (value >= w->LB_Settings->verticalScrollBar()->maximum()) break;
        }
        QVERIFY(w->LB_Settings->ItemByIndex(0) == nullptr);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    void rowsMadeAfterADeletionShowTheRenumberedDoors() {
        StoreImportedList();
        auto w = OpenEditor();
        QVERIFY(IpEdit(*w, kDoors - 2) == nullptr);
        QTest::mouseClick(w->LB_Settings->ItemByIndex(1)->findChild<QToolButton*>(TFMain::kRowBtnDel), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(w->LB_Settings->Count(), kDoors - 1);
        ScrollTo(*w, w->LB_Settings->verticalScrollBar()->maximum());
        // Row kDoors - 2 now stands for what was door kDoors - 1.
        QCOMPARE(IpEdit(*w, kDoors - 2)->text().toStdString(), Ip(kDoors - 1));
        QCOMPARE(Tag(w->LB_Settings->ItemByIndex(kDoors - 2)), kDoors - 2);
        QCOMPARE(StoredString(DoorIpValueName(kDoors - 2)), Ip(kDoors - 1));
        QVERIFY(!ValueStored(DoorIpValueName(kDoors - 1)));
        w->close();
    }

    void rowsMadeAfterAnInsertionShowTheRenumberedDoors() {
        StoreImportedList();
        auto w = OpenEditor();
        QTest::mouseClick(w->LB_Settings->ItemByIndex(0)->findChild<QToolButton*>(TFMain::kRowBtnAdd), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(w->LB_Settings->Count(), kDoors + 1);
        QCOMPARE(IpEdit(*w, 1)->text(), QString());  // the new door
        ScrollTo(*w, w->LB_Settings->verticalScrollBar()->maximum());
        QCOMPARE(IpEdit(*w, kDoors)->text().toStdString(), Ip(kDoors - 1));
        QCOMPARE(StoredString(DoorIpValueName(kDoors)), Ip(kDoors - 1));
        w->close();
    }

    // Rows made bottom first (a jump to the end, then back up a few rows at a time, each step
    // making rows above those made before, and freeing those far below) still Tab in row order.
    void tabWalksTheRowsInOrderWhateverOrderTheyWereMadeIn() {
        StoreImportedList();
        auto w = OpenEditor();
        int checked = 0;
        const int max = w->LB_Settings->verticalScrollBar()->maximum();
        for (int value = max; value > max - 3000; value -= 4 * TFMain::kDoorRowHeight) {
            ScrollTo(*w, value);
            // Every made row's last control leads to the next made row's first control.
            QWidget* previousLast = nullptr;
            for (int i = 0; i < w->LB_Settings->Count(); ++i) {
                QLineEdit* first = IpEdit(*w, i);
                if (!first) {
                    previousLast = nullptr;
                    continue;
                }
                if (previousLast) {
                    QCOMPARE(NextTabStop(previousLast), static_cast<QWidget*>(first));
                    ++checked;
                }
                previousLast = w->LB_Settings->ItemByIndex(i)->findChild<QToolButton*>(TFMain::kRowBtnDel);
                // Within a row: IP, try, name, relay, time, insert, delete.
                QWidget* w0 = first;
                for (const char* next : {TFMain::kRowBtnOpen, TFMain::kRowEditName, TFMain::kRowCBRelay,
                                         TFMain::kRowEditOpenTime, TFMain::kRowBtnAdd, TFMain::kRowBtnDel}) {
                    QWidget* expected = w->LB_Settings->ItemByIndex(i)->findChild<QWidget*>(next);
                    QCOMPARE(NextTabStop(w0), expected);
                    w0 = expected;
                }
            }
        }
        QVERIFY2(checked > 400, "too few rows were made to check the order across rows");
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(EditorRowsTest)
#include "EditorRows_test.moc"
