#include "config_frame/LabelFit.h"

#include <QFontMetrics>
#include <QLabel>

void ShrinkFontToFit(QLabel* label) {
    QFont f = label->font();
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    while (px > 9 && QFontMetrics(f).horizontalAdvance(label->text()) > label->width()) {
        f.setPixelSize(--px);
    }
    if (f != label->font()) label->setFont(f);
}
