// Start-up probe of a bare Qt window with 200 buttons in a scroll list and the door opener's eight
// window icons (the same PNG files, read as PNG), the yardstick of the door opener's start. Ends at
// its first paint (FirstPaint.h).

#include "BareWindow.h"
#include "FirstPaint.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/program-icon/%1x%1/com.korvix.OrmelDoorOpener.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);  // as plain as a PNG read gets: no plugin asked
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    QApplication::setWindowIcon(icon);
    const int buttons = 200;
    const auto window = BareWindow(buttons);
    window->show();
    return RunUntilFirstPaint(buttons);
}
