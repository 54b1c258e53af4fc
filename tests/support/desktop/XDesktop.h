#pragma once
// A real desktop for the tests that only a window manager can answer (placement, decorations):
// a private Xvfb server on a free display number with openbox managing it, started by the test
// and stopped with the object. Nothing here touches the user's own display: the test's process
// is pointed at the new one (DISPLAY) before it makes its application object.
//
// Queries and pointer actions go through the standard X tools (xwininfo, xprop, xdotool), so what
// a test reads about a window comes from the X server, not from the toolkit under test.

#include <QRect>
#include <QString>
#include <QStringList>

#include <string>
#include <sys/types.h>

// A private D-Bus session bus for the test process (and what it starts): dbus-daemon --session,
// its address in DBUS_SESSION_BUS_ADDRESS, stopped with the object. The accessibility bus of
// AT-SPI is started on it on demand (at-spi-bus-launcher), as on a desktop session. Throws
// std::runtime_error when dbus-daemon can't be started.
class TSessionBus {
public:
    TSessionBus();
    ~TSessionBus();
    TSessionBus(const TSessionBus&) = delete;
    TSessionBus& operator=(const TSessionBus&) = delete;

private:
    pid_t daemon_ = -1;
};

class TXDesktop {
public:
    // Whether an X server for tests (Xvfb) is installed at all. Without it the desktop tests are
    // skipped; everything else they need missing is a failure.
    static bool Available();

    // Starts Xvfb (1280 x 800) and openbox, waits until openbox manages the screen and sets
    // DISPLAY. Throws std::runtime_error with the reason when either can't be started.
    TXDesktop();
    ~TXDesktop();
    TXDesktop(const TXDesktop&) = delete;
    TXDesktop& operator=(const TXDesktop&) = delete;

    QString Display() const { return display_; }
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;

    // The rectangle of the window manager's frame around the client window `client` (its
    // outermost ancestor below the root), in root coordinates, as the X server has it.
    static QRect FrameOf(unsigned long client);
    // The frame's extents openbox announces for `client` (_NET_FRAME_EXTENTS): left, right, top,
    // bottom; empty when not set.
    static QList<int> FrameExtents(unsigned long client);

    // Drags with the pointer from `from` to `to` (root coordinates), holding `button` and, when
    // `alt`, the Alt key: a title-bar drag moves a window, Alt + right drag resizes it.
    static void Drag(QPoint from, QPoint to, int button = 1, bool alt = false);

    // Runs an X tool against this display and returns its standard output; throws when it fails.
    static std::string Run(const QStringList& command);

private:
    std::string dir_;
    QString display_;
    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
};
