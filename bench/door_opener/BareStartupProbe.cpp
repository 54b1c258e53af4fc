// Start-up probe of a bare Qt window with 200 buttons in a scroll list, the yardstick of the door
// opener's start. Prints "shown 200" once the window is first shown and painted.

#include "BareWindow.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int buttons = 200;
    const auto window = BareWindow(buttons);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return 2;
    QCoreApplication::processEvents();
    std::printf("shown %d\n", buttons);
    std::fflush(stdout);
    return 0;
}
