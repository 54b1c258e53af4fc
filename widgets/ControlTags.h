#pragma once
// The three free tags every control of the frame carries: a numeric tag, a text tag and a float
// tag. Handlers read them from the sender when the event fires, never from copies captured when
// the control was built, so a control whose tags change later is seen as it is now.

#include <QObject>
#include <QString>

int Tag(const QObject* control);
void SetTag(QObject* control, int tag);

QString TagString(const QObject* control);
void SetTagString(QObject* control, const QString& tag);

double TagFloat(const QObject* control);
void SetTagFloat(QObject* control, double tag);

// A control the control refers to (a picker's refresh button to its tree). Not owned; the two
// must share an owner so that neither outlives the other. nullptr when none is set.
QObject* TagObject(const QObject* control);
void SetTagObject(QObject* control, QObject* tag);
