#include "widgets/TListBox.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

TListBoxItem::TListBoxItem(QWidget* parent) : QFrame(parent) {}

void TListBoxItem::SetItemHeight(int height) {
    height_ = height;
    setFixedHeight(height);
}

void TListBoxItem::DockChild(QWidget* child, Dock dock, int size, QMargins margins) {
    docked_.push_back({child, dock, size, margins});
    LayoutDocked();
}

void TListBoxItem::SetSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    if (selected) {
        QPalette pal = palette();
        QColor c = pal.color(QPalette::Highlight);
        c.setAlpha(60);
        pal.setColor(QPalette::Window, c);
        setPalette(pal);
    } else {
        setPalette(QPalette());
    }
    setAutoFillBackground(selected);
}

void TListBoxItem::mousePressEvent(QMouseEvent* event) {
    // Items live in a list's content widget, whose parent chain leads to the list.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* list = qobject_cast<TListBox*>(w)) {
            if (list->SelectOnPress()) {
                const int index = list->IndexOf(this);
                if (index >= 0) list->SetItemIndex(index);
            }
            break;
        }
    }
    QFrame::mousePressEvent(event);
}

void TListBoxItem::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    LayoutDocked();
}

void TListBoxItem::LayoutDocked() {
    const QRect area = rect();
    for (const Docked& d : docked_) {
        if (!d.widget) continue;
        const int x = area.left() + d.margins.left();
        const int w = std::max(0, area.width() - d.margins.left() - d.margins.right());
        switch (d.dock) {
            case Dock::Top:
                d.widget->setGeometry(x, area.top() + d.margins.top(), w, d.size);
                break;
            case Dock::Bottom:
                d.widget->setGeometry(x, area.bottom() + 1 - d.margins.bottom() - d.size, w, d.size);
                break;
            case Dock::Client:
                d.widget->setGeometry(
                    x, area.top() + d.margins.top(), w,
                    std::max(0, area.height() - d.margins.top() - d.margins.bottom()));
                break;
            case Dock::Right: {
                const int width = std::min(d.size, w);
                d.widget->setGeometry(area.right() + 1 - d.margins.right() - width, area.top() + d.margins.top(),
                                      width, std::max(0, area.height() - d.margins.top() - d.margins.bottom()));
                break;
            }
        }
    }
}

TListBox::TListBox(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent: the rows show the frame's background.
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addStretch(1);
    setWidget(content_);
}

void TListBox::AddItem(TListBoxItem* item) { InsertItem(Count(), item); }

void TListBox::InsertItem(int index, TListBoxItem* item) {
    const bool hiddenOnPurpose =
        item->isHidden() && item->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // Before the trailing stretch, so the items stay packed at the top.
    layout_->insertWidget(std::clamp(index, 0, Count()), item);
    // Now rather than at the layout's queued show, so a row inserted into a shown list is there
    // for the code that follows.
    if (!hiddenOnPurpose) item->show();
}

void TListBox::RemoveItem(TListBoxItem* item) {
    if (IndexOf(item) < 0) return;
    if (selected_ == item) selected_ = nullptr;
    item->SetSelected(false);
    layout_->removeWidget(item);
    item->hide();
}

void TListBox::Clear() {
    selected_ = nullptr;
    // From the end: each take is then O(1).
    for (int i = Count() - 1; i >= 0; --i) {
        QLayoutItem* entry = layout_->takeAt(i);
        delete entry->widget();
        delete entry;
    }
}

int TListBox::Count() const { return layout_->count() - 1; }

TListBoxItem* TListBox::ItemByIndex(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return qobject_cast<TListBoxItem*>(layout_->itemAt(index)->widget());
}

int TListBox::IndexOf(const TListBoxItem* item) const {
    // The stretch has no widget: a null item must not find it.
    if (!item) return -1;
    const int index = layout_->indexOf(item);
    return index < Count() ? index : -1;
}

void TListBox::BeginUpdate() {
    if (updating_++ == 0) content_->hide();
}

void TListBox::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0) content_->show();
}

int TListBox::ItemIndex() const { return selected_ ? IndexOf(selected_) : -1; }

void TListBox::SetItemIndex(int index) {
    TListBoxItem* item = ItemByIndex(index);
    if (item == selected_) return;
    if (selected_) selected_->SetSelected(false);
    selected_ = item;
    if (selected_) {
        selected_->SetSelected(true);
        ensureWidgetVisible(selected_, 0, 0);
    }
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // Taken only when someone listens; otherwise it travels on to the parents as before.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TListBox::DoubleClicked))) {
        QScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    emit DoubleClicked();
}
