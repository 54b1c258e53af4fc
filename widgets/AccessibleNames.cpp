#include "widgets/AccessibleNames.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace {
constexpr int kLabelGap = 6;  // the most a field label lies above its field, in pixels

QRect RectIn(const QWidget* w, const QWidget* container) { return {w->mapTo(container, QPoint()), w->size()}; }
}  // namespace

void NameControlsByLabels(QWidget* container, const QString& fallback) {
    const QList<QLabel*> labels = container->findChildren<QLabel*>();
    for (QWidget* control : container->findChildren<QWidget*>()) {
        if (!(control->focusPolicy() & Qt::TabFocus) || !control->accessibleName().isEmpty()) continue;
        if (const auto* button = qobject_cast<QAbstractButton*>(control); button && !button->text().isEmpty())
            continue;
        const QRect at = RectIn(control, container);
        const QLabel* above = nullptr;
        for (const QLabel* label : labels) {
            if (label->text().isEmpty()) continue;
            const QRect l = RectIn(label, container);
            const int gap = at.top() - l.bottom() - 1;
            const bool overlaps = l.left() <= at.right() && l.right() >= at.left();
            if (gap >= 0 && gap <= kLabelGap && overlaps && (!above || RectIn(above, container).bottom() < l.bottom()))
                above = label;
        }
        control->setAccessibleName(above ? above->text() : fallback);
    }
}
