#pragma once
// main() of a door opener test on a real desktop: a private Xvfb with openbox (and, for a test
// that reads the window over AT-SPI, a private D-Bus session with Qt's accessibility bridge on),
// the program's own application object, and name lookups that never leave the machine. Exit code
// 77 (skipped) only where no Xvfb is installed; anything else missing fails.

#include "widgets/MessageSeam.h"
#include "tests/door_opener/window/support/DoorTestSupport.h"
#include "tests/support/desktop/XDesktop.h"

#include <QTest>

#include <cstdio>
#include <memory>

enum class DesktopBus { None, Accessibility };

template <class TestObject>
int RunOnTestDesktop(int argc, char** argv, DesktopBus bus) {
    if (!TXDesktop::Available()) {
        std::puts("SKIPPED: no Xvfb on this machine (apt install xvfb); the desktop tests need a real X server.");
        return 77;
    }
    std::unique_ptr<TXDesktop> desktop;
    std::unique_ptr<TSessionBus> session;
    try {
        desktop = std::make_unique<TXDesktop>();
        if (bus == DesktopBus::Accessibility) session = std::make_unique<TSessionBus>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The test desktop could not be started: %s\n", e.what());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt's bridge to the accessibility bus, on as a screen reader would switch it on.
    if (bus == DesktopBus::Accessibility) qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    KeepNameLookupsLocal();
    TApplication app(argc, argv);
    TestObject tc;
    return QTest::qExec(&tc, argc, argv);
}
