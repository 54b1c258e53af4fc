#pragma once
// An edit that takes only the digits 0-9 and backspace from the keyboard. Every other typed
// character is dropped before the edit sees it; keys that carry no character (arrows, delete,
// Ctrl shortcuts such as paste) pass unchanged. An input method's commit keeps only its digits.
// Text set by code or pasted is not filtered.

#include <QLineEdit>

class TEditNumeric : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditNumeric(QWidget* parent = nullptr);

    // At most `length` characters; 0 means no limit.
    void SetMaxLength(int length);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};
