#include "door_opener/window/CharFilterValidator.h"

#include "door_opener/core/CharFilter.h"

#include <QKeyEvent>

#include <algorithm>
#include <utility>

TCharFilterValidator::TCharFilterValidator(std::string allowed, QObject* parent)
    : QValidator(parent), allowed_(std::move(allowed)) {
    if (parent) parent->installEventFilter(this);
}

bool TCharFilterValidator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Editing keys (backspace, shortcuts) carry control characters or nothing: they pass.
        const bool printable =
            !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
        if (printable && FilterChars(text.toStdString(), allowed_) != text.toStdString()) return true;
    }
    return QValidator::eventFilter(watched, event);
}

QValidator::State TCharFilterValidator::validate(QString& input, int& pos) const {
    const QString filtered = QString::fromStdString(FilterChars(input.toStdString(), allowed_));
    if (filtered != input) {
        // Keep the cursor after the characters that stayed in front of it.
        const QString before =
            QString::fromStdString(FilterChars(input.left(pos).toStdString(), allowed_));
        pos = static_cast<int>(before.size());
        input = filtered;
    }
    return Acceptable;
}
