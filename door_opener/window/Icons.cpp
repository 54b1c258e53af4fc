#include "door_opener/window/Icons.h"

#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace {
constexpr int kSize = 64;  // drawn large, scaled down by the buttons

QPixmap Canvas() {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    return pm;
}

bool IsDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QIcon DiscWithBar(const QColor& disc, bool vertical_bar, const QPalette& palette) {
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The rim sets the disc off from the background: darker on a light one, lighter on a dark one.
    p.setPen(QPen(IsDark(palette) ? disc.lighter(150) : disc.darker(130), 3));
    p.setBrush(disc);
    p.drawEllipse(QRectF(3, 3, kSize - 6, kSize - 6));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal len = kSize * 0.56;
    const qreal thick = kSize * 0.14;
    const qreal c = kSize / 2.0;
    p.drawRoundedRect(QRectF(c - len / 2, c - thick / 2, len, thick), 2, 2);
    if (vertical_bar) p.drawRoundedRect(QRectF(c - thick / 2, c - len / 2, thick, len), 2, 2);
    p.end();
    return QIcon(pm);
}
}  // namespace

QIcon SettingsIcon(const QPalette& palette) {
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(kSize / 2.0, kSize / 2.0);
    const int teeth = 8;
    const qreal outer = kSize * 0.48;
    const qreal inner = kSize * 0.36;
    QPainterPath gear;
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: two points on the outer radius, two on the inner one.
        const qreal a = (i * std::numbers::pi * 2) / (teeth * 4) - std::numbers::pi / (teeth * 4);
        const qreal r = ((i % 4) < 2) ? outer : inner;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, kSize * 0.15, kSize * 0.15);
    p.setPen(Qt::NoPen);
    // The text colour, three eighths of the way to the background: on black text over white
    // the grey of 0x60 it always was, and light grey on a dark palette.
    const QColor text = palette.color(QPalette::WindowText);
    const QColor back = palette.color(QPalette::Window);
    auto mix = [](int a, int b) { return (a * 5 + b * 3) / 8; };
    p.setBrush(QColor(mix(text.red(), back.red()), mix(text.green(), back.green()), mix(text.blue(), back.blue())));
    p.drawPath(gear.subtracted(hole));
    p.end();
    return QIcon(pm);
}

QIcon AddItemIcon(const QPalette& palette) { return DiscWithBar(QColor(0x3c, 0xa0, 0x3c), true, palette); }

QIcon DeleteItemIcon(const QPalette& palette) { return DiscWithBar(QColor(0xd0, 0x3c, 0x3c), false, palette); }

QIcon ConfirmedIcon() {
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, kSize * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(kSize * 0.18, kSize * 0.52);
    tick.lineTo(kSize * 0.42, kSize * 0.76);
    tick.lineTo(kSize * 0.84, kSize * 0.26);
    p.drawPath(tick);
    p.end();
    return QIcon(pm);
}
