// What the operator sees of a press on the real window (offscreen): a busy cursor while it
// connects, the delivered look on the pressed button (panel and editor) only after a clean
// send and close, Enter pressing the focused door, the Tab order, the ways to the settings page
// with a full panel, and the warning box of a failed press.

// Asio first: on Windows it must have winsock2.h in before anything brings windows.h.
#include <boost/asio/buffer.hpp>
#include <boost/asio/read.hpp>

#include "widgets/ControlTags.h"
#include "widgets/TListBox.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/PageControl.h"
#include "door_opener/core/RelayCommand.h"
#include "door_opener/window/TFMain.h"
#include "platform/tcp/TcpClient.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/support/TestMain.h"
#include "tests/platform/tcp/LoopbackPeer.h"
#include "tests/support/OwnLoopbackAddress.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <array>
#include <memory>
#include <thread>

namespace {
TDoorButton* PanelButton(const TFMain& w, int i) {
    TListBoxItem* item = w.LB_App->ItemByIndex(i);
    return item ? item->findChild<TDoorButton*>() : nullptr;
}

TDoorButton* EditorButton(const TFMain& w, int row) {
    TListBoxItem* item = w.LB_Settings->ItemByIndex(row);
    return item ? item->findChild<TDoorButton*>(TFMain::kRowBtnOpen) : nullptr;
}

// The door button of `page` ("panel" or "editor") for door `i`, with that page shown.
TDoorButton* ButtonOn(TFMain& w, const QString& page, int i) {
    if (page == "editor") {
        w.VisualitzaSettings(&w);
        return EditorButton(w, i);
    }
    return PanelButton(w, i);
}

// The cursor the application shows over its windows right now.
std::optional<Qt::CursorShape> OverrideCursor() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

// A door controller on a thread of its own that takes the first 16 bytes of the command and
// resets: it can answer while the window's thread is inside the close.
class TResettingController {
public:
    explicit TResettingController(const std::string& address)
        : listener_(address, kDoorControllerPort), thread_([this] {
              if (auto peer = listener_.Accept()) {
                  std::array<char, 16> head;
                  boost::system::error_code error;
                  boost::asio::read(peer->Socket(), boost::asio::buffer(head), error);
                  peer->Reset();
              }
          }) {}
    ~TResettingController() { thread_.join(); }

private:
    TLoopbackListener listener_;
    std::thread thread_;
};
}  // namespace

class PressFeedbackTest : public QObject, DoorWindowFixture {
    Q_OBJECT

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void aDeliveredPressShowsTheConfirmationForAMoment_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("door panel") << "panel";
        QTest::newRow("editor's try button") << "editor";
    }
    void aDeliveredPressShowsTheConfirmationForAMoment() {
        QFETCH(QString, page);
        // An address of this process's own: the door port is fixed, and other runs of the suite
        // may hold it on a shared address.
        const std::string address = OwnLoopbackAddress();
        DoorController controller(QString::fromStdString(address));
        StoreDoor(0, OwnLoopbackAddress(2), "Other", 0, 10);
        StoreDoor(1, address, "Door", 1, 10);
        auto w = OpenWindow();
        TDoorButton* button = ButtonOn(*w, page, 1);
        QVERIFY(button);
        std::optional<Qt::CursorShape> whileConnecting;
        auto connected = w->wsc->OnConnected;
        w->wsc->OnConnected = [&](int status, const std::string& description) {
            whileConnecting = OverrideCursor();
            connected(status, description);
        };

        QElapsedTimer sinceClick;  // started before the look: it can't last longer than this has run
        sinceClick.start();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(whileConnecting, std::optional(Qt::WaitCursor));
        QVERIFY2(!button->Confirming(), "nothing is delivered before the command went out");
        QTRY_VERIFY_WITH_TIMEOUT(button->Confirming(), 10000);
        QVERIFY(controller.Sessions().size() == 1);
        QCOMPARE(OverrideCursor(), std::nullopt);
        QVERIFY(!PanelButton(*w, 0)->Confirming() && (page == "panel" || !EditorButton(*w, 0)->Confirming()));
        QCOMPARE(button->Caption(), QString("Door"));

        // About a second and a half (less the 5 % early that Qt's default timers may fire), then
        // the button looks as before.
        QTRY_VERIFY_WITH_TIMEOUT(!button->Confirming(), 10000);
        QVERIFY2(sinceClick.elapsed() >= TDoorButton::kConfirmationMs * 95 / 100,
                 qPrintable(QString::number(sinceClick.elapsed())));
        QVERIFY(button->icon().isNull());
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 3000);
        QCOMPARE(controller.Sessions()[0].bytes, ExpectedCommand(1, 10));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // A press that fails, before sending or because the controller dropped the command unread,
    // shows its message in the one form of a failed press, naming the door, and no confirmation,
    // and leaves no busy cursor behind.
    void aFailedPressShowsItsMessageAndNoConfirmation_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("resetByController");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("refused, panel") << "panel" << false << "CONNECTION ERROR! Connection refused by " + OwnAddress(3) + ":65442";
        QTest::newRow("refused, editor") << "editor" << false << "CONNECTION ERROR! Connection refused by " + OwnAddress(3) + ":65442";
        QTest::newRow("reset before read, panel") << "panel" << true << "CONNECTION ERROR! Could not send to " + OwnAddress(3) + ":65442: ";
        QTest::newRow("reset before read, editor") << "editor" << true << "CONNECTION ERROR! Could not send to " + OwnAddress(3) + ":65442: ";
    }
    void aFailedPressShowsItsMessageAndNoConfirmation() {
        QFETCH(QString, page);
        QFETCH(bool, resetByController);
        QFETCH(QString, prefix);
#ifdef _WIN32
        if (resetByController) QSKIP("A reset that came before the close is not reported under Wine");
#endif
        std::unique_ptr<TResettingController> controller;
        if (resetByController) controller = std::make_unique<TResettingController>(OwnLoopbackAddress(3));
        StoreDoor(0, OwnLoopbackAddress(3), "Door", 1, 10);
        auto w = OpenWindow();
        TDoorButton* button = ButtonOn(*w, page, 0);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(log_->Messages().size(), 1, 3000);
        const QString message = log_->Messages().first();
        QVERIFY2(message.startsWith(prefix), qPrintable(message));
        QVERIFY2(message.endsWith("\n\nDoor at " + OwnAddress(3)), qPrintable(message));
        QCOMPARE(message.count("CONNECTION ERROR! "), 1);
        QTest::qWait(200);
        QVERIFY(!button->Confirming());
        QCOMPARE(OverrideCursor(), std::nullopt);
        QCOMPARE(log_->Messages().size(), 1);
        w->close();
    }

    void enterPressesTheFocusedDoor_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("panel, Enter") << "panel" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("panel, keypad Enter") << "panel" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("editor, Enter") << "editor" << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("editor, keypad Enter") << "editor" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void enterPressesTheFocusedDoor() {
        QFETCH(QString, page);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        DoorController controller(OwnAddress(4));
        StoreDoor(0, OwnLoopbackAddress(5), "Other", 0, 10);
        StoreDoor(1, OwnLoopbackAddress(4), "Door", 2, 30);
        auto w = OpenWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        TDoorButton* button = ButtonOn(*w, page, 1);
        button->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
        QCOMPARE(controller.Sessions()[0].bytes, ExpectedCommand(2, 30));
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // Tab goes down the door list, also where its buttons were made out of order (scrolled to
    // the end first).
    void tabFollowsTheDoorList() {
        const int doors = 150;  // more than the first screenfuls made at once
        for (int n = 0; n < doors; ++n) StoreDoor(n, "127.0.0.1", "Door " + std::to_string(n), 0, 10);
        auto w = OpenWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QScrollBar* bar = w->LB_App->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        bar->setValue(0);
        QCoreApplication::processEvents();
        PanelButton(*w, 0)->setFocus();
        for (int n = 1; n < doors; ++n) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* focused = qobject_cast<TDoorButton*>(QApplication::focusWidget());
            QVERIFY2(focused, qPrintable(QString("Tab after door %1 left the door buttons").arg(n - 1)));
            QCOMPARE(Tag(focused), n);
        }
        w->close();
    }

    // A row inserted in the editor takes its place in the Tab order: from the row above it Tab
    // goes on into the new row, and from there into the row below.
    void tabFollowsTheEditorRowsAfterAnInsertion() {
        for (int n = 0; n < 3; ++n) StoreDoor(n, "127.0.0.1", "Door " + std::to_string(n), 0, 10);
        auto w = OpenWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->VisualitzaSettings(w.get());
        auto control = [&](int row, const char* name) {
            return w->LB_Settings->ItemByIndex(row)->findChild<QWidget*>(name);
        };
        QTest::mouseClick(qobject_cast<QAbstractButton*>(control(0, TFMain::kRowBtnAdd)), Qt::LeftButton);
        QCOMPARE(w->LB_Settings->Count(), 4);
        QTest::qWait(50);  // the new row's controls are shown by the layout, queued
        for (int row : {0, 1}) {
            control(row, TFMain::kRowBtnDel)->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control(row + 1, TFMain::kRowEditIP));
        }
        w->close();
    }

    void theSettingsAreReachableWithAFullPanel_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("context menu on a button") << "button menu";
        QTest::newRow("context menu on the list") << "list menu";
        QTest::newRow("Preferences keys") << "keys";
    }
    void theSettingsAreReachableWithAFullPanel() {
        QFETCH(QString, way);
        for (int n = 0; n < 40; ++n) StoreDoor(n, "127.0.0.1", "Door " + std::to_string(n), 0, 10);
        auto w = OpenWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QCOMPARE(w->TC->ActiveTab(), w->TI_Aplicacio);
        if (way == "keys") {
            QVERIFY(!w->A_Settings->shortcuts().isEmpty());
            const QKeySequence keys = w->A_Settings->shortcuts().first();
            QTest::keySequence(w.get(), keys);
        } else {
            QWidget* target = way == "button menu" ? static_cast<QWidget*>(PanelButton(*w, 2)) : w->LB_App->viewport();
            const QPoint at(20, 20);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &event);
            QTRY_VERIFY(w->PM_App->isVisible());
            QCOMPARE(w->PM_App->actions().size(), 1);
            QCOMPARE(w->PM_App->actions().first()->text(), QString("Settings..."));
            w->PM_App->actions().first()->trigger();
            w->PM_App->close();
        }
        QCOMPARE(w->TC->ActiveTab(), w->TI_settings);
        QCOMPARE(w->LB_Settings->Count(), 40);
        QVERIFY(log_->Messages().isEmpty());
        w->close();
    }

    // The real box of a failed press: the program's name as title, the warning icon, the
    // system's text unchanged as the main text and the door below it, both plain, centred on the
    // window.
    void aFailedPressShowsAWarningBoxOnTheWindow() {
        StoreDoor(0, OwnLoopbackAddress(6), "<b>Door</b>", 1, 10);  // nobody listens there
        log_.reset();                               // the real boxes
        auto w = OpenWindow();
        w->move(60, 40);
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        struct {
            bool shown = false;
            QString title, text, informative;
            Qt::TextFormat format = Qt::AutoText;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QPoint centre;
        } seen;
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            const auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
            seen = {true, box->windowTitle(), box->text(), box->informativeText(),
                    informative ? informative->textFormat() : Qt::AutoText, box->icon(), box->frameGeometry().center()};
            box->accept();
        });
        QTest::mouseClick(PanelButton(*w, 0), Qt::LeftButton);
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QString("Ormel Door Opener"));
        QCOMPARE(seen.text, "CONNECTION ERROR! Connection refused by " + OwnAddress(6) + ":65442");
        QCOMPARE(seen.informative, "<b>Door</b> at " + OwnAddress(6));
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QVERIFY((seen.centre - w->frameGeometry().center()).manhattanLength() <= 4);
        w->close();
    }
};

ORMEL_DOOR_TEST_MAIN(PressFeedbackTest)
#include "PressFeedback_test.moc"
