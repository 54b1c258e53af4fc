#include "door_opener/window/Icons.h"

#include <QPainter>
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

QIcon DiscWithBar(const QColor& disc, bool vertical_bar) {
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(disc.darker(130), 3));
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

QIcon SettingsIcon() {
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
    p.setBrush(QColor(0x60, 0x60, 0x60));
    p.drawPath(gear.subtracted(hole));
    p.end();
    return QIcon(pm);
}

QIcon AddItemIcon() { return DiscWithBar(QColor(0x3c, 0xa0, 0x3c), true); }

QIcon DeleteItemIcon() { return DiscWithBar(QColor(0xd0, 0x3c, 0x3c), false); }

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
