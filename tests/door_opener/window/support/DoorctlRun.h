#pragma once

// doorctl as a second program on the test's hive: it inherits BS2_REGISTRY, and on Windows
// BS2_REGISTRY_KEY. `program` is doorctl's path (each test has it compiled in).

#include <QString>
#include <QStringList>

class QProcess;

void StartDoorctl(QProcess& doorctl, const QString& program, const QStringList& args);

// What went wrong in a doorctl run that is over: nothing when it exited with status 0.
QString FailureOf(QProcess& doorctl);

// Runs doorctl to its end; what went wrong, nothing when it succeeded.
QString RunDoorctl(const QString& program, const QStringList& args);
