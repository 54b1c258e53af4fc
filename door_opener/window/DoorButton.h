#pragma once
// TDoorButton: the button that opens a door, on the door panel and in each editor row. It shows
// the door's name, cut to "..." where the button is too narrow (the whole name then in its tool
// tip); Enter and keypad Enter press it as Space does; it draws a clear focus frame; and after a
// command was delivered it shows a tick on a green face for a moment. A door that asks before
// opening carries a small mark at its right end (and says so to screen readers); a door
// with a key of its own names the key in its tool tip. UI thread only.

#include <QIcon>
#include <QKeySequence>
#include <QPushButton>

class QTimer;

class TDoorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TDoorButton(QWidget* parent = nullptr);

    // The name as stored, shown whole when it fits (an "&" shows as itself). A screen reader
    // reads `spokenName` whole, or the caption when that is empty: never the cut one.
    void SetCaption(const QString& caption, const QString& spokenName = QString());
    QString Caption() const { return caption_; }

    // Marks the door as one whose press asks first: a small "?" badge at the right end, and the
    // accessible description kAsksFirstDescription.
    void SetAsksFirst(bool asks);
    bool AsksFirst() const { return asksFirst_; }
    // The key that presses this door from anywhere on its page, shown in the tool tip with the
    // name ("Yard gate (Alt+1)"); an empty sequence shows none.
    void SetPressKey(const QKeySequence& key);

    static constexpr const char* kAsksFirstDescription = "Asks before opening";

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
    QRect AsksFirstMarkRect() const;

    QString caption_;
    QTimer* confirmation_;
    QIcon confirmedIcon_;
    QPalette normalPalette_;
    bool asksFirst_ = false;
    QString pressKey_;  // as the platform writes it
};
