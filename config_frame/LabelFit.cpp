#include "config_frame/LabelFit.h"

#include <QFontMetrics>
#include <QLabel>

void ShrinkFontToFit(QLabel* label) {
    QFont f = label->font();
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the size in use.
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    // Measures against the label's current width, so callers set the geometry first. At 9 pixels
    // it stops even if the text is still too wide.
    while (px > 9 && QFontMetrics(f).horizontalAdvance(label->text()) > label->width()) {
        f.setPixelSize(--px);
    }
    if (f != label->font()) label->setFont(f);
}

QLabel* AddFieldLabel(QWidget* parent, const QString& text, int x, int y, int width) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, width, 17);
    ShrinkFontToFit(label);
    return label;
}
