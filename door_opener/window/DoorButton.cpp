#include "door_opener/window/DoorButton.h"

#include "door_opener/window/ButtonCaption.h"
#include "door_opener/window/Icons.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <algorithm>

namespace {
const QColor kConfirmedFace(46, 125, 50);  // a plain green, white text stays readable on it
constexpr int kTextPadding = 6;            // kept free on each side of the text, in pixels
constexpr int kFocusFrameInset = 3;
constexpr int kFocusFrameWidth = 2;
constexpr int kMarkInset = 4;      // from the right edge, and the least from top and bottom, in pixels
constexpr int kMarkMaxSide = 16;
}  // namespace

TDoorButton::TDoorButton(QWidget* parent)
    : QPushButton(parent), confirmation_(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
    confirmation_->setSingleShot(true);
    connect(confirmation_, &QTimer::timeout, this, [this] { EndConfirmation(); });
}

void TDoorButton::SetCaption(const QString& caption, const QString& spokenName) {
    caption_ = caption;
    setAccessibleName(spokenName.isEmpty() ? caption : spokenName);
    ShowCaption();
}

void TDoorButton::ShowCaption() {
    // Until the button is shown its width is not the one it will have: the name stays whole.
    int available = -1;
    if (isVisible()) {
        QStyleOptionButton option;
        initStyleOption(&option);
        available = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width() - 2 * kTextPadding;
        if (!icon().isNull()) available -= iconSize().width() + kTextPadding;
        // The text is centred: keeping it clear of the mark on the right keeps as much free on the left.
        if (asksFirst_) available -= 2 * (AsksFirstMarkRect().width() + kMarkInset);
    }
    const QFontMetrics metrics(font());
    QString shown = caption_;
    if (available >= 0 && metrics.horizontalAdvance(caption_) > available) {
        const QString ellipsis = QString::fromLatin1(kEllipsis);
        while (!shown.isEmpty() && metrics.horizontalAdvance(shown + ellipsis) > available) {
            shown.chop(1);
            if (!shown.isEmpty() && shown.back().isHighSurrogate()) shown.chop(1);  // never half a character
        }
        shown += ellipsis;
    }
    if (!pressKey_.isEmpty())
        setToolTip(caption_ + " (" + pressKey_ + ")");
    else
        setToolTip(shown == caption_ ? QString() : caption_);
    setText(ButtonCaption(shown));
}

void TDoorButton::SetAsksFirst(bool asks) {
    if (asks == asksFirst_) return;
    asksFirst_ = asks;
    setAccessibleDescription(asks ? QString::fromLatin1(kAsksFirstDescription) : QString());
    ShowCaption();
    update();
}

void TDoorButton::SetPressKey(const QKeySequence& key) {
    pressKey_ = key.toString(QKeySequence::NativeText);
    ShowCaption();
}

QRect TDoorButton::AsksFirstMarkRect() const {
    const int side = std::min(kMarkMaxSide, std::max(8, height() - 2 * kMarkInset));
    return QRect(width() - kMarkInset - side, (height() - side) / 2, side, side);
}

void TDoorButton::ShowConfirmation(int ms) {
    if (!Confirming()) {
        normalPalette_ = palette();
        QPalette confirmed = normalPalette_;
        confirmed.setColor(QPalette::Button, kConfirmedFace);
        confirmed.setColor(QPalette::ButtonText, Qt::white);
        setPalette(confirmed);
        // Drawn at the first confirmation, not with every button: most never show one.
        if (confirmedIcon_.isNull()) confirmedIcon_ = ConfirmedIcon();
        setIcon(confirmedIcon_);
        const int side = QFontInfo(font()).pixelSize();  // a tick as tall as the letters
        setIconSize(QSize(side, side));
        ShowCaption();  // the tick takes room from the name
    }
    confirmation_->start(ms);
}

bool TDoorButton::Confirming() const { return confirmation_->isActive(); }

void TDoorButton::EndConfirmation() {
    setPalette(normalPalette_);
    setIcon(QIcon());
    ShowCaption();
}

void TDoorButton::keyPressEvent(QKeyEvent* event) {
    // Enter, on the main keys or the keypad, presses the door as Space does; held down it
    // presses once.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (!event->isAutoRepeat() && isEnabled()) click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TDoorButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    ShowCaption();
}

void TDoorButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    ShowCaption();
}

void TDoorButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (asksFirst_) {
        // A "?" on a disc of the highlight colour at the right end: this door asks before it opens.
        QPainter mark(this);
        mark.setRenderHint(QPainter::Antialiasing);
        const QRect r = AsksFirstMarkRect();
        mark.setPen(Qt::NoPen);
        mark.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight));
        mark.drawEllipse(r);
        QFont font = mark.font();
        font.setBold(true);
        font.setPixelSize(std::max(6, r.height() * 3 / 4));
        mark.setFont(font);
        mark.setPen(palette().color(QPalette::HighlightedText));
        mark.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
    }
    // The style's own focus mark is a faint dotted line; keyboard users need to see at a glance
    // which door Enter opens.
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!(option.state & QStyle::State_HasFocus) || !(option.state & QStyle::State_KeyboardFocusChange)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusFrameWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kFocusFrameInset + kFocusFrameWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 3, 3);
}
