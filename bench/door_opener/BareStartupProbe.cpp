// Start-up probe of a bare Qt window with 200 buttons in a scroll list, the yardstick of the door
// opener's start. Ends at its first paint (FirstPaint.h).

#include "BareWindow.h"
#include "FirstPaint.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int buttons = 200;
    const auto window = BareWindow(buttons);
    window->show();
    return RunUntilFirstPaint(buttons);
}
