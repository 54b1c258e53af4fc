#include "door_opener/window/ButtonCaption.h"

QString ButtonCaption(const QString& text) {
    QString caption = text;
    return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}
