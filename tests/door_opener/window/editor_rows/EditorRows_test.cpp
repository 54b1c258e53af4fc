// The editor on a long door list makes a row only when it comes into view, and frees it again far
// from the view. What a user sees and what is stored must be as if every row were built and kept:
// every door's relay and time stored at open and nothing written by scrolling, the rows far down
// showing their doors (renumbered ones too), focus, an edit in progress and an operator's changes
// kept whatever the list scrolls, and Tab walking the rows in order whatever order they were made
// in. Rows made while another program (doorctl) changes the list show the doors they are moved
// with when the editor looks at the change.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/TListBox.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "tests/door_opener/window/support/DoorctlRun.h"
#include "tests/support/ProgramFolder.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

constexpr int kDoors = 300;

QLineEdit* IpEdit(const TFMain& w, int row) { return RowControl<QLineEdit>(w, row, TFMain::kRowEditIP); }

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

void ScrollToRow(TFMain& w, int row) { ScrollTo(w, row * TFMain::kDoorRowHeight); }

// The row a row control belongs to; null outside the rows.
TListBoxItem* RowOf(const QWidget* control) {
    for (QWidget* p = control ? control->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* row = qobject_cast<TListBoxItem*>(p)) return row;
    return nullptr;
}

// Whether `control` lies wholly inside the list's view.
bool InView(const TFMain& w, const QWidget* control) {
    const QRect r(control->mapTo(w.LB_Settings->viewport(), QPoint(0, 0)), control->size());
    return w.LB_Settings->viewport()->rect().contains(r);
}

// Another program on the same settings: doorctl, run to its end. What went wrong, nothing when it
// succeeded.
QString Doorctl(const QStringList& args) {
    return RunDoorctl(QString::fromStdString(FromProgramFolder(DOORCTL_EXE)), args);
}

// The editor's poll, which looks for changes made elsewhere.
QTimer* DoorListPoll(const TFMain& w) { return w.findChild<QTimer*>("doorListPoll"); }

// The first made row that doesn't show the IP, the name and the opening time stored at its
// index; -1 when every made row does.
int FirstRowShowingAnotherDoor(const TFMain& w) {
    for (int n = 0; n < w.LB_Settings->Count(); ++n) {
        if (!w.LB_Settings->ItemByIndex(n)) continue;
        const std::optional<std::int32_t> time = StoredInteger(DoorOpenTimeValueName(n));
        if (RowControl<QLineEdit>(w, n, TFMain::kRowEditIP)->text().toStdString() != StoredString(DoorIpValueName(n)) ||
            RowControl<QLineEdit>(w, n, TFMain::kRowEditName)->text().toStdString() != StoredString(DoorNameValueName(n)) ||
            !time || RowControl<QLineEdit>(w, n, TFMain::kRowEditOpenTime)->text() != QString::number(*time))
            return n;
    }
    return -1;
}

// The Tab stops of a row, in their order.
constexpr const char* kRowStops[] = {TFMain::kRowEditIP,   TFMain::kRowBtnOpen,      TFMain::kRowEditName,
                                     TFMain::kRowCBRelay,  TFMain::kRowEditOpenTime, TFMain::kRowBtnAdd,
                                     TFMain::kRowBtnDel};

}  // namespace

class EditorRowsTest : public QObject, DoorWindowFixture {
    Q_OBJECT

    std::unique_ptr<TFMain> OpenEditor() {
        auto w = OpenWindow();
        w->VisualitzaSettings(w.get());
        QCoreApplication::processEvents();
        return w;
    }

    // The editor in an active window, so focus and keys work as for an operator.
    std::unique_ptr<TFMain> OpenActiveEditor() {
        auto w = OpenEditor();
        QApplication::setActiveWindow(w.get());
        if (!QTest::qWaitForWindowActive(w.get())) return nullptr;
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

    // Rows made as they scroll into view show their doors as the editor read them and store
    // nothing: a time a row would store otherwise (here 20) is left as written after the open,
    // unseen by the editor. (Its poll is stopped: on Windows it sees this process's own write
    // as a change made elsewhere, and would show the new time at a moment of its choosing.)
    void scrollingFarAndBackWritesNothingAndShowsTheDoorsAsRead() {
        StoreImportedList();
        StoreDoor(250, Ip(250), "Door 250", 2, -20);
        auto w = OpenEditor();
        DoorListPoll(*w)->stop();
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(250)), std::optional<std::int32_t>(20));
        TAPIRegistry::SetInteger(registry_folder, DoorOpenTimeValueName(250), -30);
        const FolderSnapshot before = SnapshotFolder();
        for (int row : {250, kDoors - 1, 0, 120, 250, 0}) {
            ScrollToRow(*w, row);
            QVERIFY(IpEdit(*w, row) != nullptr);
            QCOMPARE(IpEdit(*w, row)->text().toStdString(), Ip(row));
        }
        ScrollToRow(*w, 250);
        QCOMPARE(RowControl<QLineEdit>(*w, 250, TFMain::kRowEditOpenTime)->text(), QString("20"));
        QCOMPARE(RowControl<QComboBox>(*w, 250, TFMain::kRowCBRelay)->currentIndex(), 2);
        QCOMPARE(RowControl<QLineEdit>(*w, 251, TFMain::kRowEditOpenTime)->text(), QString("10"));
        QVERIFY(SnapshotFolder() == before);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // Another program inserts a door at the top (every door below moves down one) and changes
    // door 249, and rows come into view before the editor looks: at the look, which here comes
    // right after the scroll, in the same event, every row moves with the door it showed, the
    // row of the changed door is made anew at once, and no row in view is missing or shows
    // another door than the one stored at its index. Nothing is written; typing reaches the door
    // the row shows.
    void rowsMadeBeforeTheLookAtAChangeElsewhereMoveWithTheirDoors() {
        StoreImportedList();
        auto w = OpenActiveEditor();
        QVERIFY(w);
        DoorListPoll(*w)->stop();  // the look comes where the test says
        QCOMPARE(Doorctl({"doors", "insert-after", "0", "--ip", "10.9.9.9", "--name", "NEW"}), QString());
        QCOMPARE(Doorctl({"doors", "set", "250", "--time", "30"}), QString());  // door 249, now at 250
        const FolderSnapshot before = SnapshotFolder();
        w->LB_Settings->verticalScrollBar()->setValue(250 * TFMain::kDoorRowHeight);
        QVERIFY(IpEdit(*w, 250) != nullptr);
        QVERIFY(QMetaObject::invokeMethod(DoorListPoll(*w), "timeout"));
        QCOMPARE(w->LB_Settings->Count(), kDoors + 1);
        for (int n = 250; n < 255; ++n) QVERIFY2(IpEdit(*w, n) != nullptr, qPrintable(QString("row %1").arg(n)));
        QCOMPARE(FirstRowShowingAnotherDoor(*w), -1);
        QCOMPARE(RowControl<QLineEdit>(*w, 250, TFMain::kRowEditOpenTime)->text(), QString("30"));
        QCoreApplication::processEvents();
        QCOMPARE(FirstRowShowingAnotherDoor(*w), -1);
        QVERIFY(SnapshotFolder() == before);
        QTest::keyClicks(RowControl<QLineEdit>(*w, 251, TFMain::kRowEditName), "X");
        QCOMPARE(StoredString(DoorNameValueName(251)), std::string("Door 250X"));
        QCOMPARE(StoredString(DoorNameValueName(250)), std::string("Door 249"));
        QVERIFY2(log_->Messages().isEmpty(), qPrintable(log_->Messages().join("\n")));
        w->close();
    }

    // The row holding the focus is never freed: scrolled far away and back, the same edit still
    // has the focus and its selection, and typing goes on there. (Nothing is typed before the
    // scrolling: a row once changed is kept for that alone.)
    void focusAndAnEditInProgressSurviveScrolling() {
        StoreImportedList();
        auto w = OpenActiveEditor();
        QVERIFY(w);
        QPointer<QLineEdit> edit = RowControl<QLineEdit>(*w, 3, TFMain::kRowEditName);
        QPointer<TListBoxItem> row = w->LB_Settings->ItemByIndex(3);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Right);
        QTest::keyClick(edit, Qt::Key_Right);
        QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(edit->selectedText(), QString("o"));  // "Do[o]r 3"
        for (int value : {w->LB_Settings->verticalScrollBar()->maximum(), 3000, 0}) {
            ScrollTo(*w, value);
            QVERIFY(edit && row);
            QCOMPARE(w->LB_Settings->ItemByIndex(3), row.data());
            QVERIFY(row->isVisibleTo(w.get()));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit.data()));
            QCOMPARE(edit->selectionStart(), 2);
            QCOMPARE(edit->selectedText(), QString("o"));
            QVERIFY(w->LB_Settings->MadeCount() < 80);
        }
        QTest::keyClick(edit, 'z');
        QCOMPARE(StoredString(DoorNameValueName(3)), std::string("Dozr 3"));
        QCOMPARE(RowControl<QPushButton>(*w, 3, TFMain::kRowBtnOpen)->text(), QString("Dozr 3"));
        w->close();
    }

    // A row the operator changed stays as they left it, also once the focus has moved on: an
    // emptied opening time stays empty, a cleared name leaves its try button empty and disabled
    // (a freshly made row would show the stored time and "---").
    void aRowTheOperatorChangedStaysAsLeft() {
        StoreImportedList();
        auto w = OpenActiveEditor();
        QVERIFY(w);
        QLineEdit* time = RowControl<QLineEdit>(*w, 2, TFMain::kRowEditOpenTime);
        time->setFocus();
        time->selectAll();
        QTest::keyClick(time, Qt::Key_Backspace);
        QCOMPARE(log_->Messages().size(), 1);  // an empty time is no integer: the stored 10 stays
        RowControl<QLineEdit>(*w, 2, TFMain::kRowEditName)->clear();
        IpEdit(*w, 0)->setFocus();
        ScrollTo(*w, w->LB_Settings->verticalScrollBar()->maximum());
        ScrollTo(*w, 0);
        QCOMPARE(RowControl<QLineEdit>(*w, 2, TFMain::kRowEditOpenTime), time);
        QCOMPARE(time->text(), QString());
        QCOMPARE(StoredInteger(DoorOpenTimeValueName(2)), std::optional<std::int32_t>(10));
        QCOMPARE(RowControl<QPushButton>(*w, 2, TFMain::kRowBtnOpen)->text(), QString());
        QVERIFY(!RowControl<QPushButton>(*w, 2, TFMain::kRowBtnOpen)->isEnabled());
        // A row no one changed is made afresh when it comes back.
        QVERIFY(RowControl<QPushButton>(*w, 1, TFMain::kRowBtnOpen));
        QCOMPARE(RowControl<QPushButton>(*w, 1, TFMain::kRowBtnOpen)->text(), QString("Door 1"));
        w->close();
    }

    // An insertion and a deletion in the middle of a scrolled list renumber the rows that have no
    // widget, above and below the view, and the rows kept far away (one holding the focus).
    void insertionAndDeletionRenumberRowsAboveAndBelowTheView() {
        StoreImportedList();
        auto w = OpenActiveEditor();
        QVERIFY(w);
        ScrollToRow(*w, 200);
        QPointer<QLineEdit> distant = RowControl<QLineEdit>(*w, 200, TFMain::kRowEditName);
        distant->setFocus();  // kept while the view is elsewhere
        ScrollToRow(*w, 150);
        QVERIFY(w->LB_Settings->ItemByIndex(10) == nullptr);
        QTest::mouseClick(RowControl<QToolButton>(*w, 151, TFMain::kRowBtnAdd), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(log_->Messages().isEmpty());
        QCOMPARE(w->LB_Settings->Count(), kDoors + 1);
        QCOMPARE(w->LB_Settings->ItemIndex(), 152);
        QCOMPARE(IpEdit(*w, 152)->text(), QString());
        QCOMPARE(StoredString(DoorIpValueName(152)), std::string());
        QCOMPARE(StoredString(DoorIpValueName(153)), Ip(152));
        for (int n = 0; n <= kDoors; ++n) QCOMPARE(w->LB_Settings->TagAt(n), n);
        // The kept row moved down with its door.
        QVERIFY(distant);
        QCOMPARE(w->LB_Settings->IndexOf(RowOf(distant)), 201);
        QCOMPARE(Tag(RowOf(distant)), 201);
        QCOMPARE(RowOf(distant)->y(), 201 * TFMain::kDoorRowHeight);
        ScrollTo(*w, w->LB_Settings->verticalScrollBar()->maximum());
        QCOMPARE(IpEdit(*w, kDoors)->text().toStdString(), Ip(kDoors - 1));
        ScrollTo(*w, 0);
        QCOMPARE(IpEdit(*w, 0)->text().toStdString(), Ip(0));

        // Deleting a row in view: the doors below move up, the kept row too, and its edits go
        // to its new index.
        ScrollToRow(*w, 140);
        QTest::mouseClick(RowControl<QToolButton>(*w, 145, TFMain::kRowBtnDel), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(log_->Messages().isEmpty());
        QCOMPARE(w->LB_Settings->Count(), kDoors);
        QCOMPARE(IpEdit(*w, 145)->text().toStdString(), Ip(146));
        QVERIFY(distant);
        QCOMPARE(Tag(RowOf(distant)), 200);
        QCOMPARE(RowOf(distant)->y(), 200 * TFMain::kDoorRowHeight);
        QTest::keyClicks(distant, "!");
        QCOMPARE(StoredString(DoorNameValueName(200)), std::string("Door 200!"));  // its door moved on and back
        QVERIFY(!ValueStored(DoorIpValueName(kDoors)));
        ScrollTo(*w, w->LB_Settings->verticalScrollBar()->maximum());
        QCOMPARE(IpEdit(*w, kDoors - 1)->text().toStdString(), Ip(kDoors - 1));
        for (int n = 0; n < kDoors; ++n) QCOMPARE(w->LB_Settings->TagAt(n), n);
        w->close();
    }

    // The keyboard alone reaches every door in order: Tab from the first control to the last
    // row, each row scrolled into view as the focus enters it, and Shift+Tab all the way back.
    void tabAndShiftTabWalkEveryRowInOrder() {
        StoreImportedList();
        auto w = OpenActiveEditor();
        QVERIFY(w);
        IpEdit(*w, 0)->setFocus();
        const int stops = static_cast<int>(std::size(kRowStops));
        const auto check = [&](int n, int stop) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY2(focused && focused->objectName() == kRowStops[stop] && RowOf(focused),
                     qPrintable(QString("row %1, stop %2: %3").arg(n).arg(stop).arg(focused ? focused->objectName() : "none")));
            QCOMPARE(Tag(RowOf(focused)), n);
            QVERIFY2(InView(*w, focused), qPrintable(QString("row %1 is not scrolled into view").arg(n)));
        };
        for (int n = 0; n < kDoors; ++n) {
            for (int stop = 0; stop < stops; ++stop) {
                check(n, stop);
                if (QTest::currentTestFailed()) return;
                if (n < kDoors - 1 || stop < stops - 1) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
        }
        QVERIFY(w->LB_Settings->MadeCount() < 80);
        for (int n = kDoors - 1; n >= 0; --n) {
            for (int stop = stops - 1; stop >= 0; --stop) {
                check(n, stop);
                if (QTest::currentTestFailed()) return;
                if (n > 0 || stop > 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            }
        }
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // From a row with the focus but out of view (scrolled far away: its neighbours have no
    // widget), or ending exactly at the view's edge, Tab goes on into the row after it and
    // Shift+Tab into the row before it, scrolled into view.
    void tabFromARowOutOfViewGoesToItsNeighbour_data() {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("scrollToRow");  // -1: the focused row ends at the view's bottom edge
        QTest::newRow("Tab, scrolled far away") << true << 250;
        QTest::newRow("Shift+Tab, scrolled far away") << false << 250;
        QTest::newRow("Tab, at the bottom edge") << true << -1;
    }
    void tabFromARowOutOfViewGoesToItsNeighbour() {
        QFETCH(bool, forward);
        QFETCH(int, scrollToRow);
        StoreImportedList();
        auto w = OpenActiveEditor();
        QVERIFY(w);
        const int focusedRow = 100;
        ScrollToRow(*w, focusedRow);
        RowControl<QWidget>(*w, focusedRow, forward ? TFMain::kRowBtnDel : TFMain::kRowEditIP)->setFocus();
        if (scrollToRow >= 0) {
            ScrollToRow(*w, scrollToRow);
        } else {
            ScrollTo(*w, (focusedRow + 1) * TFMain::kDoorRowHeight - w->LB_Settings->viewport()->height());
        }
        const int neighbour = forward ? focusedRow + 1 : focusedRow - 1;
        if (scrollToRow >= 0) QVERIFY(w->LB_Settings->ItemByIndex(neighbour) == nullptr);
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), QString(forward ? TFMain::kRowEditIP : TFMain::kRowBtnDel));
        QCOMPARE(Tag(RowOf(focused)), neighbour);
        QVERIFY(InView(*w, focused));
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(EditorRowsTest)
#include "EditorRows_test.moc"
