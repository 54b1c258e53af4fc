#include "tests/door_opener/window/support/DoorctlRun.h"

#include <QProcess>

void StartDoorctl(QProcess& doorctl, const QString& program, const QStringList& args) {
    doorctl.start(program, args);
}

QString FailureOf(QProcess& doorctl) {
    if (doorctl.error() == QProcess::FailedToStart) return "doorctl did not start: " + doorctl.errorString();
    if (doorctl.exitStatus() != QProcess::NormalExit) return "doorctl crashed";
    if (doorctl.exitCode() != 0)
        return QString("doorctl exited with status %1: %2")
            .arg(doorctl.exitCode())
            .arg(QString::fromLocal8Bit(doorctl.readAllStandardError()));
    return {};
}

QString RunDoorctl(const QString& program, const QStringList& args) {
    QProcess doorctl;
    StartDoorctl(doorctl, program, args);
    if (!doorctl.waitForFinished(120000)) {  // a hang, not a slow start
        doorctl.kill();
        doorctl.waitForFinished();
        return "doorctl did not end";
    }
    return FailureOf(doorctl);
}
