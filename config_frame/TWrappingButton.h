#pragma once
// A push button whose caption wraps over several lines (QPushButton never wraps). Caption() is
// "the button's text" for every rule that reads or writes it.

#include <QPushButton>

class QLabel;

class TWrappingButton : public QPushButton {
    Q_OBJECT
public:
    explicit TWrappingButton(QWidget* parent = nullptr);
    void SetCaption(const QString& caption);
    QString Caption() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* label_;
};
