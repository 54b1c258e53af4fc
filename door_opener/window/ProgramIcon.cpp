#include "door_opener/window/ProgramIcon.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // PNG and nothing else: with the format left to detect (or merely allowed to be, as a
        // QPixmap read with a format still does) Qt asks every image plugin first, loading each.
        QImageReader reader(QStringLiteral(":/program-icon/%1x%1/com.korvix.OrmelDoorOpener.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

QString ProgramDesktopFileName() {
    return QStringLiteral("com.korvix.OrmelDoorOpener");
}

void UseProgramIdentity() {
    QGuiApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(ProgramDesktopFileName());
}
