#include "widgets/ControlTags.h"

#include <QVariant>

namespace {
constexpr const char* kTag = "ormelTag";
constexpr const char* kTagString = "ormelTagString";
constexpr const char* kTagFloat = "ormelTagFloat";
constexpr const char* kTagObject = "ormelTagObject";
}  // namespace

int Tag(const QObject* control) { return control ? control->property(kTag).toInt() : 0; }
void SetTag(QObject* control, int tag) { control->setProperty(kTag, tag); }

QString TagString(const QObject* control) {
    return control ? control->property(kTagString).toString() : QString();
}
void SetTagString(QObject* control, const QString& tag) { control->setProperty(kTagString, tag); }

double TagFloat(const QObject* control) {
    return control ? control->property(kTagFloat).toDouble() : 0.0;
}
void SetTagFloat(QObject* control, double tag) { control->setProperty(kTagFloat, tag); }

QObject* TagObject(const QObject* control) {
    return control ? control->property(kTagObject).value<QObject*>() : nullptr;
}
void SetTagObject(QObject* control, QObject* tag) {
    control->setProperty(kTagObject, QVariant::fromValue(tag));
}
