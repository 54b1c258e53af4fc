#pragma once
// TDoorButton: the button that opens a door, on the door panel and in each editor row. It shows
// the door's name, cut to "..." where the button is too narrow (the whole name then in its tool
// tip); Enter and keypad Enter press it as Space does; it draws a clear focus frame; and after a
// command was delivered it shows a tick on a green face for a moment. UI thread only.

#include <QIcon>
#include <QPushButton>

class QTimer;

class TDoorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TDoorButton(QWidget* parent = nullptr);

    // The name as stored, shown whole when it fits (an "&" shows as itself).
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }

    // Shows the delivered look for `ms` milliseconds, then the normal look again. A new call
    // starts the time anew.
    void ShowConfirmation(int ms = kConfirmationMs);
    bool Confirming() const;

    static constexpr int kConfirmationMs = 1500;
    static constexpr const char* kEllipsis = "...";

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowCaption();  // the caption, cut to the width there is
    void EndConfirmation();

    QString caption_;
    QTimer* confirmation_;
    QIcon confirmedIcon_;
    QPalette normalPalette_;
};
