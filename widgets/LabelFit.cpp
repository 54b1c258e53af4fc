#include "widgets/LabelFit.h"

#include <QFontMetrics>
#include <QLabel>

#include <cmath>

void ShrinkFontToFit(QLabel* label) {
    QFont f = label->font();
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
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

int FontGrowth(int font_size) {
    return font_size != 0 ? static_cast<int>(std::lround((font_size - 12) * 1.5)) : 0;
}

void ApplyFontSize(QWidget* widget, int font_size) {
    if (font_size == 0) return;
    QFont f = widget->font();
    f.setPixelSize(font_size);
    widget->setFont(f);
}

int AddSizedFieldLabel(QWidget* parent, const QString& text, int x, int y, int width, int font_size) {
    if (text.isEmpty()) return y;
    auto* label = new QLabel(text, parent);
    ApplyFontSize(label, font_size);
    label->setGeometry(x, y, width, 17 + FontGrowth(font_size));
    if (font_size == 0) ShrinkFontToFit(label);
    return y + label->height() + 1;
}
