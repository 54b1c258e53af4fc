/*
 * Lays a word-wrapping label over a push button that has no text of its own, and refits it
 * whenever the button is resized.
 */
#include "config_frame/TWrappingButton.h"

#include <QLabel>
#include <QResizeEvent>

TWrappingButton::TWrappingButton(QWidget* parent) : QPushButton(parent), label_(new QLabel(this)) {
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignCenter);
    // Without this the label would take the clicks meant for the button beneath it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setTextFormat(Qt::PlainText);
}

void TWrappingButton::SetCaption(const QString& caption) {
    label_->setText(caption);
    setToolTip(caption);
    setAccessibleName(caption);
}

QString TWrappingButton::Caption() const { return label_->text(); }

void TWrappingButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    label_->setGeometry(rect().adjusted(4, 2, -4, -2));
}
