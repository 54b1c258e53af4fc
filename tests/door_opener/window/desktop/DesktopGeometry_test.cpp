// The main window under a reparenting window manager (openbox on a private Xvfb): what is stored is
// the frame the user sees, and every start puts the frame back exactly there, first run included.
// What a test reads about the frame comes from the X server. And a double click made with the X
// server's own pointer, which only a real display delivers as an operator's hand does.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/MessageSeam.h"
#include "config_frame/WindowGeometry.h"
#include "door_opener/window/PageControl.h"
#include "door_opener/window/TFMain.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/door_opener/window/desktop/DesktopTestMain.h"
#include "tests/support/OwnLoopbackAddress.h"
#include "tests/support/desktop/XDesktop.h"
#include "widgets/TListBox.h"
#include "door_opener/window/DoorButtonList.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace {
std::array<int, 5> Expected(int state, const QRect& frame) {
    return {state, frame.x(), frame.y(), frame.width(), frame.height()};
}

QRect Frame(const TFMain& w) { return TXDesktop::FrameOf(w.winId()); }

// Left, right, top, bottom of openbox's decoration around `w`.
QMargins Extents(const TFMain& w) {
    const QList<int> e = TXDesktop::FrameExtents(w.winId());
    return e.size() == 4 ? QMargins(e[0], e[2], e[1], e[3]) : QMargins();
}
}  // namespace

class DesktopGeometryTest : public QObject, DoorWindowFixture {
    Q_OBJECT

private:
    // Starts the program's window, on the settings page when `onSettings`, and waits until the
    // window manager has framed and placed it.
    std::unique_ptr<TFMain> Start(bool onSettings) {
        auto w = std::make_unique<TFMain>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return w;
        (void)QTest::qWaitFor([&] { return Extents(*w).top() > 0; }, 5000);  // checked by the tests
        if (onSettings) w->VisualitzaSettings(w.get());
        QTest::qWait(300);  // whatever the window manager and the toolkit still do to the frame
        return w;
    }
    static void StoreGeometry(const std::string& prefix, const std::array<int, 5>& values) {
        for (std::size_t i = 0; i < kGeometryWords.size(); ++i)
            TAPIRegistry::SetInteger(registry_folder, prefix + kGeometryWords[i], values[i]);
    }
    static void Close(std::unique_ptr<TFMain> w) {
        QVERIFY(w->close());
        w.reset();
        QTest::qWait(100);  // the frame goes
    }

private slots:
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void firstRunPutsTheFrameAtTheTopLeftWithItsTitleBarShown() {
        auto w = Start(false);
        const QMargins deco = Extents(*w);
        QVERIFY2(deco.top() > 0, "openbox gives the window a title bar");
        const QRect frame = Frame(*w);
        QCOMPARE(frame.topLeft(), QPoint(0, 0));
        QCOMPARE(w->size(), QSize(550, 605));  // the default is a client size
        QCOMPARE(frame.size(), QSize(550 + deco.left() + deco.right(), 605 + deco.top() + deco.bottom()));
        QCOMPARE(w->geometry().topLeft(), QPoint(deco.left(), deco.top()));
        QCOMPARE(FrameRect(w.get()), frame);
        Close(std::move(w));
        QCOMPARE(StoredGeometry("TI_Aplicacio_"), Expected(0, QRect(QPoint(0, 0), QSize(550 + deco.left() + deco.right(), 605 + deco.top() + deco.bottom()))));
    }

    void theFrameSurvivesRestartsToThePixel_data() {
        QTest::addColumn<bool>("onSettings");
        QTest::newRow("door panel") << false;
        QTest::newRow("settings page") << true;
    }
    void theFrameSurvivesRestartsToThePixel() {
        QFETCH(bool, onSettings);
        const std::string prefix = onSettings ? "" : "TI_Aplicacio_";

        // The operator drags the window by its title bar and resizes it by a corner.
        auto w = Start(onSettings);
        QRect frame = Frame(*w);
        const int titleY = frame.y() + Extents(*w).top() / 2;
        TXDesktop::Drag({frame.x() + frame.width() / 2, titleY}, {frame.x() + frame.width() / 2 + 201, titleY + 170});
        QTRY_VERIFY(Frame(*w).topLeft() != frame.topLeft());
        frame = Frame(*w);
        TXDesktop::Drag(frame.bottomRight() - QPoint(15, 15), frame.bottomRight() - QPoint(15, 15) + QPoint(48, -130), 3, true);
        QTRY_VERIFY(Frame(*w).size() != frame.size());
        QTest::qWait(200);
        const QRect moved = Frame(*w);
        QVERIFY2(moved.x() > 150 && moved.y() > 120, "the drag moved the window");
        QCOMPARE(FrameRect(w.get()), moved);
        Close(std::move(w));
        const std::array<int, 5> stored = StoredGeometry(prefix);
        QCOMPARE(stored, Expected(0, moved));

        for (int restart = 1; restart <= 3; ++restart) {
            auto again = Start(onSettings);
            QTRY_COMPARE(Frame(*again), moved);
            QTest::qWait(200);
            QCOMPARE(Frame(*again), moved);
            Close(std::move(again));
            QCOMPARE(StoredGeometry(prefix), stored);
        }
    }

    // Keeping the window on the desktop works on the frame: a frame that just fits stays where it
    // was stored, one a pixel wider than the room left goes back to the edge.
    void theFrameIsKeptOnTheDesktop_data() {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QPoint>("expected");
        const int w = TXDesktop::kWidth;
        const int h = TXDesktop::kHeight;
        QTest::newRow("just fits") << QRect(w - 600, h - 500, 600, 500) << QPoint(w - 600, h - 500);
        QTest::newRow("a pixel too far right") << QRect(w - 599, 40, 600, 500) << QPoint(0, 40);
        QTest::newRow("a pixel too far down") << QRect(30, h - 499, 600, 500) << QPoint(30, 0);
        QTest::newRow("above the desktop") << QRect(30, -10, 600, 500) << QPoint(30, 0);
    }
    void theFrameIsKeptOnTheDesktop() {
        QFETCH(QRect, stored);
        QFETCH(QPoint, expected);
        StoreGeometry("", Expected(0, stored));
        auto w = Start(false);
        QTRY_COMPARE(Frame(*w), QRect(expected, stored.size()));
        Close(std::move(w));
    }

    // Closed maximised or minimised, the window stores the rectangle the operator chose with the
    // state, and comes back in that state over that rectangle: un-maximising gives it back.
    void aMaximisedOrMinimisedWindowKeepsItsNormalRectangle_data() {
        QTest::addColumn<bool>("onSettings");
        QTest::addColumn<int>("state");
        QTest::newRow("door panel, maximised") << false << 2;
        QTest::newRow("settings page, maximised") << true << 2;
        QTest::newRow("door panel, minimised") << false << 1;
    }
    void aMaximisedOrMinimisedWindowKeepsItsNormalRectangle() {
        QFETCH(bool, onSettings);
        QFETCH(int, state);
        const std::string prefix = onSettings ? "" : "TI_Aplicacio_";
        const QRect normal(140, 90, 700, 520);
        StoreGeometry(prefix, Expected(0, normal));
        const QRect screen(0, 0, TXDesktop::kWidth, TXDesktop::kHeight);
        const Qt::WindowState qtState = state == 2 ? Qt::WindowMaximized : Qt::WindowMinimized;

        auto w = Start(onSettings);
        QTRY_COMPARE(Frame(*w), normal);
        w->setWindowState(qtState);
        QTRY_COMPARE(GetWindowStateCode(w.get()), state);
        if (state == 2) QTRY_COMPARE(Frame(*w), screen);
        Close(std::move(w));
        QCOMPARE(StoredGeometry(prefix), Expected(state, normal));

        auto again = Start(onSettings);
        QTRY_COMPARE(GetWindowStateCode(again.get()), state);
        if (state == 2) QTRY_COMPARE(Frame(*again), screen);
        again->setWindowState(Qt::WindowNoState);
        QTRY_COMPARE(GetWindowStateCode(again.get()), 0);
        QTRY_COMPARE(Frame(*again), normal);
        // The server places the frame before the window hears of it (a slow build hears late).
        QTRY_COMPARE(FrameRect(again.get()), normal);
        Close(std::move(again));
        QCOMPARE(StoredGeometry(prefix), Expected(0, normal));
    }

    // Each page comes up from its own set: a settings page stored maximised leaves the door
    // panel as its own values say, and the other way round.
    void eachPageTakesItsOwnSet() {
        const QRect panel(60, 40, 600, 480);
        const QRect settings(300, 200, 720, 540);
        StoreGeometry("", Expected(2, settings));
        StoreGeometry("TI_Aplicacio_", Expected(0, panel));
        const QRect screen(0, 0, TXDesktop::kWidth, TXDesktop::kHeight);

        auto w = Start(false);
        QTRY_COMPARE(Frame(*w), panel);
        QCOMPARE(GetWindowStateCode(w.get()), 0);
        w->VisualitzaSettings(w.get());
        QTRY_COMPARE(GetWindowStateCode(w.get()), 2);
        QTRY_COMPARE(Frame(*w), screen);
        w->VisualitzaAplicacio(w.get());
        QTRY_COMPARE(GetWindowStateCode(w.get()), 0);
        QTRY_COMPARE(Frame(*w), panel);
        w->VisualitzaSettings(w.get());
        QTRY_COMPARE(GetWindowStateCode(w.get()), 2);
        w->setWindowState(Qt::WindowNoState);
        QTRY_COMPARE(Frame(*w), settings);
        Close(std::move(w));
        QCOMPARE(StoredGeometry(""), Expected(0, settings));
        QCOMPARE(StoredGeometry("TI_Aplicacio_"), Expected(0, panel));
    }

    // A stored frame larger than the work area (saved at another scale, or on a bigger screen)
    // is shrunk to fit it; where it goes follows the position rules as before.
    void aFrameLargerThanTheWorkAreaShrinksToFit_data() {
        QTest::addColumn<bool>("onSettings");
        QTest::newRow("door panel") << false;
        QTest::newRow("settings page") << true;
    }
    void aFrameLargerThanTheWorkAreaShrinksToFit() {
        QFETCH(bool, onSettings);
        const std::string prefix = onSettings ? "" : "TI_Aplicacio_";
        StoreGeometry(prefix, Expected(0, QRect(0, 0, 1500, 1424)));
        // At a scale factor of 2 (door_desktop_scaled_test) the window's units are two device
        // pixels, which the X server counts; openbox's odd decoration sizes then round by one.
        const int scale = std::max(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR"));
        auto w = Start(onSettings);
        const QRect screen(0, 0, TXDesktop::kWidth, TXDesktop::kHeight);
        if (scale == 1) {
            QTRY_COMPARE(Frame(*w), screen);
        } else {
            QTRY_VERIFY2(screen.contains(Frame(*w)) && Frame(*w).width() >= screen.width() - scale &&
                             Frame(*w).height() >= screen.height() - scale,
                         qPrintable(QString("%1,%2 %3x%4").arg(Frame(*w).x()).arg(Frame(*w).y()).arg(Frame(*w).width()).arg(Frame(*w).height())));
        }
        Close(std::move(w));
        // Stored in the window's units.
        QCOMPARE(StoredGeometry(prefix), Expected(0, QRect(QPoint(0, 0), screen.size() / scale)));
    }

    // A double click made with the X server's own pointer (80 ms between the clicks) on a door
    // button sends one command.
    void aRealDoubleClickIsOneCommand() {
        const QString address = QString::fromStdString(OwnLoopbackAddress());
        DoorController controller(address);
        StoreDoor(0, address.toStdString(), "Main entrance", 1, 10);
        auto w = Start(false);
        TListBoxItem* item = w->LB_App->ItemByIndex(0);
        QVERIFY(item);
        auto* button = item->findChild<QPushButton*>();
        QVERIFY(button);
        const QPoint at = button->mapToGlobal(button->rect().center());
        TXDesktop::Run({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat",
                        "2", "--delay", "80", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(controller.OneSessionEnded(), 5000);
        QTest::qWait(QApplication::doubleClickInterval() + 500);  // a second command would come at once
        QCOMPARE(controller.Sessions().size(), std::size_t(1));
        QCOMPARE(controller.Sessions()[0].bytes, ExpectedCommand(1, 10));
        QVERIFY(log_->Messages().isEmpty());
        Close(std::move(w));
    }

    void aMaximisedWindowComesBackMaximised() {
        auto w = Start(false);
        w->setWindowState(Qt::WindowMaximized);
        const QRect screen(0, 0, TXDesktop::kWidth, TXDesktop::kHeight);
        QTRY_COMPARE(Frame(*w), screen);
        QTRY_COMPARE(GetWindowStateCode(w.get()), 2);
        Close(std::move(w));
        QCOMPARE(StoredInteger("TI_Aplicacio_WindowState"), std::optional<std::int32_t>(2));

        auto again = Start(false);
        QTRY_COMPARE(GetWindowStateCode(again.get()), 2);
        QTRY_COMPARE(Frame(*again), screen);
        const std::string state = TXDesktop::Run({"xprop", "-id", QString::number(again->winId()), "_NET_WM_STATE"});
        QVERIFY2(state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
                     state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos,
                 state.c_str());
        Close(std::move(again));
        QCOMPARE(StoredInteger("TI_Aplicacio_WindowState"), std::optional<std::int32_t>(2));
    }
};

int main(int argc, char** argv) { return RunOnTestDesktop<DesktopGeometryTest>(argc, argv, DesktopBus::None); }

#include "DesktopGeometry_test.moc"
