#include "door_opener/window/ProgramIcon.h"

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/program-icon/%1x%1/com.korvix.OrmelDoorOpener.png").arg(size),
                     QSize(size, size));
    }
    return icon;
}

QString ProgramDesktopFileName() {
    return QStringLiteral("com.korvix.OrmelDoorOpener");
}
