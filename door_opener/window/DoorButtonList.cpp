#include "door_opener/window/DoorButtonList.h"

#include "widgets/TListBox.h"

#include <QContextMenuEvent>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

TDoorButtonList::TDoorButtonList(int itemHeight, QWidget* parent)
    : QScrollArea(parent), itemHeight_(itemHeight), content_(new QWidget), emptyHint_(new QLabel(content_)) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(itemHeight_);
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setWordWrap(true);
    QPalette hintPalette = emptyHint_->palette();
    hintPalette.setColor(QPalette::WindowText, hintPalette.color(QPalette::PlaceholderText));
    emptyHint_->setPalette(hintPalette);
    emptyHint_->hide();
    content_->installEventFilter(this);
    setWidget(content_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { MakeVisibleItems(); });
}

void TDoorButtonList::Reset(int count, TFillItem fill) {
    // Later, not now: the caller may be inside one of an item's own events (a press that found
    // the list changed elsewhere).
    for (TListBoxItem* item : items_) {
        if (!item) continue;
        item->hide();
        item->deleteLater();
    }
    items_.assign(static_cast<std::size_t>(std::max(0, count)), nullptr);
    fill_ = std::move(fill);
    content_->setMinimumHeight(Count() * itemHeight_);
    emptyHint_->setVisible(items_.empty() && !emptyHint_->text().isEmpty());
    PlaceItems();
    MakeVisibleItems();
}

TListBoxItem* TDoorButtonList::ItemByIndex(int position) {
    if (position < 0 || position >= Count()) return nullptr;
    TListBoxItem*& item = items_[static_cast<std::size_t>(position)];
    if (!item) {
        item = new TListBoxItem(content_);
        item->SetItemHeight(itemHeight_);
        item->setGeometry(0, position * itemHeight_, content_->width(), itemHeight_);
        if (fill_) fill_(item, position);
        item->show();
        FitIntoTabOrder(position);
    }
    return item;
}

QWidget* TDoorButtonList::FocusableOf(int position) const {
    TListBoxItem* item = items_[static_cast<std::size_t>(position)];
    if (!item) return nullptr;
    for (QWidget* w : item->findChildren<QWidget*>())
        if (w->focusPolicy() & Qt::TabFocus) return w;
    return nullptr;
}

void TDoorButtonList::FitIntoTabOrder(int position) {
    QWidget* self = FocusableOf(position);
    if (!self) return;
    for (int i = position - 1; i >= 0; --i)
        if (QWidget* before = FocusableOf(i)) {
            setTabOrder(before, self);
            return;  // setTabOrder moved `self` right after `before`, ahead of what followed it
        }
    for (int i = position + 1; i < Count(); ++i)
        if (QWidget* after = FocusableOf(i)) {
            // First of the made ones: just ahead of the one that was first.
            QWidget* previous = after->previousInFocusChain();
            if (previous != self) setTabOrder(previous, self);
            return;
        }
}

void TDoorButtonList::SetEmptyHint(const QString& text) {
    emptyHint_->setText(text);
    emptyHint_->setVisible(items_.empty() && !text.isEmpty());
}

void TDoorButtonList::MakeVisibleItems() {
    if (items_.empty()) return;
    // Before the first layout the viewport has no size yet: make a screenful of the window's
    // default height so the first paint shows buttons, not gaps.
    const int height = std::max(viewport()->height(), 640);
    const int top = std::max(0, verticalScrollBar()->value() - height / 2);
    const int first = top / itemHeight_;
    const int last = std::min(Count() - 1, (top + 2 * height) / itemHeight_);
    for (int i = first; i <= last; ++i) ItemByIndex(i);
}

void TDoorButtonList::PlaceItems() {
    const int width = content_->width();
    emptyHint_->setGeometry(20, 40, std::max(0, width - 40), 120);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]) items_[i]->setGeometry(0, static_cast<int>(i) * itemHeight_, width, itemHeight_);
}

bool TDoorButtonList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        PlaceItems();
        MakeVisibleItems();
    }
    return QScrollArea::eventFilter(watched, event);
}

void TDoorButtonList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    MakeVisibleItems();
}

void TDoorButtonList::contextMenuEvent(QContextMenuEvent* event) {
    // Also the door buttons' requests: a button has no menu of its own and passes them on.
    event->accept();
    emit ContextMenuRequested(event->globalPos());
}

bool TDoorButtonList::TypeAhead(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (!TTypeAhead::IsSearchText(event->text())) return false;
    int current = -1;
    for (int i = 0; i < Count() && current < 0; ++i) {
        const TListBoxItem* item = items_[static_cast<std::size_t>(i)];
        if (item && item->isAncestorOf(QApplication::focusWidget())) current = i;
    }
    searchTexts_.resize(static_cast<std::size_t>(Count()));
    const int found = typeAhead_.Find(event->text(), current, searchTexts_);
    if (found >= 0 && found != current) {
        TListBoxItem* item = ItemByIndex(found);
        ensureWidgetVisible(item, 0, 0);
        if (QWidget* w = FocusableOf(found)) w->setFocus(Qt::ShortcutFocusReason);
    }
    event->accept();
    return true;
}

void TDoorButtonList::keyPressEvent(QKeyEvent* event) {
    if (!TypeAhead(event)) QScrollArea::keyPressEvent(event);
}

void TDoorButtonList::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit DoubleClicked();
}
