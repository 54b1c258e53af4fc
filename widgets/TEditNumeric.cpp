#include "widgets/TEditNumeric.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

TEditNumeric::TEditNumeric(QWidget* parent) : QLineEdit(parent) {}

void TEditNumeric::SetMaxLength(int length) {
    // QLineEdit's own "no limit" is its default maximum; 0 would forbid any text.
    setMaxLength(length > 0 ? length : 32767);
}

void TEditNumeric::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Ctrl (with or without Shift) makes a shortcut such as paste, which the edit never types.
    // Alt, Meta and AltGr (Ctrl+Alt on Windows) still type their character.
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shortcut = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    if (!text.isEmpty() && !shortcut) {
        const QChar c = text.at(0);
        const bool printable = c.unicode() >= 0x20 && c.unicode() != 0x7F;
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (printable && !digit) {
            // Swallowed: nothing is inserted.
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TEditNumeric::inputMethodEvent(QInputMethodEvent* event) {
    // What an input method composes is typed too: only its digits are committed.
    QString digits;
    for (const QChar c : event->commitString())
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    if (digits == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(digits, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->accept();
}
